// Environment helpers copied into every environment that `import` prepares: runtime threads,
// tasks and timers (env_runtime.cpp), iteration over platform enumerations and collections,
// dump and printstack (env_dump.cpp), the view-id table and adding dex files.
#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "luax/luax.hpp"
#include "modules/env_dump.hpp"
#include "modules/import_state.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Calls obj.name() through the bridge, raising Java exceptions as script errors.
bridge::Value call0(lua_State* L, const bridge::Ref& obj, const char* name) {
  std::string err;
  bridge::Value v;
  try {
    v = bridge::call(obj, name, {});
  } catch (const std::exception& e) {
    err = e.what();
  }
  // Raised only after the catch block has ended, so the jump out of this function does not start
  // inside a live exception handler.
  if (!err.empty()) luaL_error(L, "%s", err.c_str());
  return v;
}

// Only a boolean true counts. A result of some other kind reads as false, so the iterators below
// stop on it instead of raising an error.
bool truthy(const bridge::Value& v) { return v.kind() == bridge::Value::Kind::kBoolean && v.as_bool(); }

// Step function for a generic for loop. The enumeration lives in upvalue 1, so the loop's own
// state and control arguments are ignored; returning no values gives the loop nil, which ends it.
int enum_next(lua_State* L) {
  bridge::Ref e = bl::to_object(L, lua_upvalueindex(1));
  if (!truthy(call0(L, e, "hasMoreElements"))) return 0;
  bl::push_value(L, call0(L, e, "nextElement"));
  return 1;
}

int env_enum(lua_State* L) {
  luaL_argcheck(L, bl::to_object(L, 1) != nullptr, 1, "enumeration expected");
  // Drops extra arguments so that the enumeration is on top, where lua_pushcclosure takes its
  // upvalue from.
  lua_settop(L, 1);
  lua_pushcclosure(L, enum_next, 1);
  return 1;
}

int each_next(lua_State* L) {
  bridge::Ref it = bl::to_object(L, lua_upvalueindex(1));
  if (!truthy(call0(L, it, "hasNext"))) return 0;
  bl::push_value(L, call0(L, it, "next"));
  return 1;
}

// Calls iterator() once and keeps the result, not the iterable, in the closure. Position is
// therefore held by the iterator, and a second each() call asks for another one.
int env_each(lua_State* L) {
  bridge::Ref o = bl::to_object(L, 1);
  luaL_argcheck(L, o != nullptr, 1, "iterable expected");
  bl::push_value(L, call0(L, o, "iterator"));
  lua_pushcclosure(L, each_next, 1);
  return 1;
}

int env_getids(lua_State* L) {
  lua_getglobal(L, "bridge");
  // The global can be replaced by scripts, so it is checked before indexing; without a table the
  // caller gets no value.
  if (!lua_istable(L, -1)) return 0;
  lua_getfield(L, -1, "ids");
  return 1;
}

int env_compile(lua_State* L) {
  // Also turns a number into a string in place, so the lua_tostring below cannot return null.
  luaL_checkstring(L, 1);
  if (push_import_state(L) != LUA_TTABLE) return luaL_error(L, "import is not loaded");
  int state = lua_gettop(L);
  lua_getfield(L, state, "context");
  bridge::Ref context = bl::to_object(L, -1);
  if (!context) return luaL_error(L, "no host context");
  bridge::Value loader;
  std::string err;
  try {
    bridge::Value dex = bridge::call(context, "getDexLoader", {});
    loader = bridge::call(dex.as_object(), "loadDex", {bridge::Value(std::string(lua_tostring(L, 1)))});
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!err.empty()) return luaL_error(L, "%s", err.c_str());
  lua_getfield(L, state, "dexloaders");
  int list = lua_gettop(L);
  bl::push_value(L, loader);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, list));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    // Compares entry i (-1) with the new loader (-2) by raw equality, so no __eq metamethod runs.
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    // Already listed: leaves both the list and the change counter as they were.
    if (same) return 0;
  }
  // Appends and pops the loader: with two entries present, n is 2 and it lands at index 3.
  lua_rawseti(L, list, n + 1);
  if (ImportGeneration* g = import_generation(L, state)) g->changes++;  // a new place to look
  return 0;
}

}  // namespace

void push_env_helpers(lua_State* L) {
  static const luaL_Reg helpers[] = {{"thread", env_thread},
                                     {"task", env_task},
                                     {"timer", env_timer},
                                     {"enum", env_enum},
                                     {"each", env_each},
                                     {"dump", env_dump},
                                     {"printstack", env_printstack},
                                     {"getids", env_getids},
                                     {"compile", env_compile},
                                     {nullptr, nullptr}};
  push_nil_marker(L);  // created with the import module
  // The call above is wanted only for its creating effect; the pop keeps the stack balanced.
  lua_pop(L, 1);
  luaL_newlib(L, helpers);
}

}  // namespace korvane::modules
