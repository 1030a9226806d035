// A shared library opened when it is first needed rather than at start-up, so that the host
// does not map a heavy library (and everything it links) for scripts that never use it.
// The handle is never closed: functions taken from it stay valid for the process's life.
// Safe to call from any thread.
#pragma once

#include <string>

#include "engines/status.hpp"

namespace korvane::loader {

// Opens the library soname (a name the dynamic linker searches, such as "libcurl.so.4"),
// or gives an I/O error naming it and why it could not be loaded.
Status open_library(const char* soname, void** handle);

// The function or object called name in the library at handle, or a NotFound error naming
// it and the library.
Status find_symbol(void* handle, const char* soname, const char* name, void** symbol);

}  // namespace korvane::loader
