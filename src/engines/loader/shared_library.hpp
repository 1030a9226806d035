// A shared library opened when it is first needed rather than at start-up, so that the host
// does not map a heavy library (and everything it links) for scripts that never use it.
// The handle is never closed: functions taken from it stay valid for the process's life.
// Safe to call from any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "engines/status.hpp"

namespace korvane::loader {

// Opens the library soname (a name the dynamic linker searches, such as "libcurl.so.4"),
// or gives an I/O error naming it and why it could not be loaded.
Status open_library(const char* soname, void** handle);

// The function or object called name in the library at handle, or a NotFound error naming
// it and the library.
Status find_symbol(void* handle, const char* soname, const char* name, void** symbol);

// A function a caller takes from a library: its name, and the pointer that receives it.
struct Entry {
  const char* name;
  void** slot;
};

// Opens soname and fills the slot of every entry: Ok, or why the library or one of the
// functions could not be had (the slots are then not to be used).
Status resolve_all(const char* soname, std::initializer_list<Entry> entries);

// For a library a part of the program cannot work without: reports why it cannot be loaded
// on standard error, naming what needs it, and ends the program with the status the dynamic
// linker gives for a missing library, as it would have at start-up had the library been linked.
[[noreturn]] void exit_unavailable(const char* what, const Status& why);

// The table of a library the program cannot work without, filled by Resolve on the first
// call; when that fails the program ends there, as exit_unavailable says, naming what.
template <class T, Status (*Resolve)(T*)>
const T& table_or_exit(const char* what) {
  static const T* const table = [what] {
    static T t;
    if (Status st = Resolve(&t); !st.ok()) exit_unavailable(what, st);
    return &t;
  }();
  return *table;
}

// Declared in a namespace under the name of a library function f, as
//   inline constexpr Forward<&table, &Table::f> f{};
// it takes f's place for the calls made in that namespace: they go through the pointer at
// Slot of the table table() gives (resolved on its first call).
template <auto Table, auto Slot>
struct Forward {
  template <class... A>
  decltype(auto) operator()(A&&... args) const {
    return (Table().*Slot)(std::forward<A>(args)...);
  }
};

}  // namespace korvane::loader
