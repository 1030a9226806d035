/*
 * Loads shared libraries at run time and looks up their functions by name, turning failures into a
 * Status. Resolving a table opens the library once, then fills the slots in order.
 */
#include "engines/loader/shared_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace korvane::loader {

Status open_library(const char* soname, void** handle) {
  // Local binding: the library's symbols do not take the place of anyone else's.
  *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (*handle != nullptr) return Status::Ok();
  const char* why = dlerror();
  return Status::IoError(std::string("cannot load ") + soname + " (" +
                         (why ? why : "unknown error") + ")");
}

Status find_symbol(void* handle, const char* soname, const char* name, void** symbol) {
  dlerror();
  *symbol = dlsym(handle, name);
  if (*symbol != nullptr) return Status::Ok();
  return Status::NotFound(std::string(soname) + " has no " + name +
                          " (a version older than the one this program was built for)");
}

// Stops at the first failure, leaving earlier slots filled and later ones untouched.
Status resolve_all(const char* soname, std::initializer_list<Entry> entries) {
  void* handle = nullptr;
  Status st = open_library(soname, &handle);
  for (const Entry& e : entries) {
    if (!st.ok()) break;
    st = find_symbol(handle, soname, e.name, e.slot);
  }
  return st;
}

void exit_unavailable(const char* what, const Status& why) {
  std::fprintf(stderr, "korvane: %s unavailable: %s\n", what, why.message().c_str());
  // _Exit runs no static destructors or atexit handlers.
  std::_Exit(127);
}

}  // namespace korvane::loader
