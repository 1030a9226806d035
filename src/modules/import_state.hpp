// The import environment's per-interpreter state, shared by the modules that work on it.
// A table in the registry under kImportStateKey with the fields:
//   loaded      full class name (massaged) -> class   (also bridge.loaded)
//   imported    import strings in order of first import (also bridge.imported)
//   dexloaders  array of dex class loaders searched after the class binder
//   libs        native library name -> file path
//   context     the host context (activity, else service), or nil
//   generation  ImportGeneration (userdata)
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace korvane::modules {

inline constexpr const char* kImportStateKey = "korvane.import.state";

// Pushes the state table, or nil before `import` has been loaded in this interpreter.
inline int push_import_state(lua_State* L) {
  return lua_getfield(L, LUA_REGISTRYINDEX, kImportStateKey);
}

// What can change the answer of a short-name lookup in one interpreter: every new entry of the
// loaded-class cache (its __newindex) and every new dex class loader advance `changes`; classes
// defined at run time advance the class registry's generation; imports lengthen an
// environment's package list. Cached lookup failures hold while all three stay.
struct ImportGeneration {
  uint64_t changes = 0;
};

// The generation of the import state at idx.
inline ImportGeneration* import_generation(lua_State* L, int state) {
  lua_getfield(L, state, "generation");
  auto* g = static_cast<ImportGeneration*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return g;
}

// Pushes the table of environment helpers that `env_import` copies into every environment
// (thread, task, timer, enum, each, dump, printstack, getids, compile — those that exist).
void push_env_helpers(lua_State* L);

}  // namespace korvane::modules
