// The import environment's per-interpreter state, shared by the modules that work on it.
// A table in the registry under kImportStateKey with the fields:
//   loaded      full class name (massaged) -> class   (also bridge.loaded)
//   imported    import strings in order of first import (also bridge.imported)
//   dexloaders  array of dex class loaders searched after the class binder
//   libs        native library name -> file path
//   context     the host context (activity, else service), or nil
#pragma once

#include <lua.hpp>

namespace korvane::modules {

inline constexpr const char* kImportStateKey = "korvane.import.state";

// Pushes the state table, or nil before `import` has been loaded in this interpreter.
inline int push_import_state(lua_State* L) {
  return lua_getfield(L, LUA_REGISTRYINDEX, kImportStateKey);
}

// Pushes the table of environment helpers that `env_import` copies into every environment
// (thread, task, timer, enum, each, dump, printstack, getids, compile — those that exist).
void push_env_helpers(lua_State* L);

}  // namespace korvane::modules
