// Calling the platform from a module the way a script does: bind a class by name, construct
// it, call a method of an object without passing the object again. Through the Lua values
// only, so it works over any bridge. Errors (Java exceptions included) are raised as script
// errors; run the calls in a protected call where a failure is an answer.
#pragma once

#include <lua.hpp>

#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"

namespace korvane::modules {

// Calls obj.name(...) with the nargs values on top of the stack; leaves nresults results.
inline void call_method(lua_State* L, int obj, const char* name, int nargs, int nresults = 1) {
  obj = lua_absindex(L, obj);
  lua_getfield(L, obj, name);
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, nresults);
}

// Constructs the class cls with the nargs values on top of the stack; leaves the object.
inline void construct(lua_State* L, const char* cls, int nargs) {
  bridge::lua::push_class(L, bridge::lua::bind_class(L, cls));
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

// Pushes the interpreter's host context (the activity or service), nil when it has none.
inline void push_host_context(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey); }

}  // namespace korvane::modules
