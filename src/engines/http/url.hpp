// Url: an absolute URL split into its parts, as the HTTP client uses it, and the resolution
// of a reference (a Location header) against a base URL. Plain values; parse and resolve are
// pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::http {

struct Url {
  std::string scheme;                   // as written, e.g. "http"; may be empty
  std::optional<std::string> userinfo;  // text before '@' in the authority, still encoded
  std::string host;                     // without brackets for an IPv6 literal
  std::optional<std::string> port;      // digits as written, absent when the URL names none
  std::string path;                     // "/" when the URL has none
  std::optional<std::string> query;     // text after '?', without the fragment

  bool is_tls() const;  // scheme "https", in any letter case
  bool ipv6_host() const { return host.find(':') != std::string::npos; }
  std::string host_for_url() const;  // host, bracketed when it is an IPv6 literal
  // Host header value: host with the port when the URL names one, without user info.
  std::string authority() const;
  // path plus "?query" when there is a query: the request target in origin form.
  std::string target() const;
  // scheme://authority/path?query with the user info dropped: the target in absolute form.
  std::string absolute() const;
};

// Splits an absolute URL. Fails with "invalid host '<host>'" when the host is empty, and
// with "invalid port '<port>'" when the port is not a number from 1 to 65535.
Status parse_url(std::string_view text, Url* out);

// The port to connect to: the URL's own, else 443 for https, else default_port.
int effective_port(const Url& url, int default_port);

// Resolves ref against base (an absolute URL) by the generic URI rules, dot segments
// removed. The fragment of ref is kept out of the result.
std::string resolve_reference(std::string_view base, std::string_view ref);

// Decodes %XX escapes; malformed escapes stay as they are.
std::string percent_decode(std::string_view text);

}  // namespace korvane::http
