// libcurl is opened on first use (engines/loader): the host's start-up does not map it and
// the libraries it links (TLS, Kerberos, LDAP, SSH, IDN...) for scripts that make no request.
// libcurl.cpp defines the libcurl functions this client calls, hidden inside the program, as
// forwarders to the library's own, resolved once; callers include <curl/curl.h> as usual.
// Safe to call from any thread.
#pragma once

#include "engines/status.hpp"

namespace korvane::http {

// Loads libcurl if that has not been tried yet: Ok, or why it cannot be used (the same
// status on every later call).
const Status& load_libcurl();

}  // namespace korvane::http
