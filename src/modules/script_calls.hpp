// Calling the platform from a module the way a script does: bind a class by name, construct
// it, call a method of an object without passing the object again. Through the Lua values
// only, so it works over any bridge. Errors (Java exceptions included) are raised as script
// errors; run the calls in a protected call where a failure is an answer.
#pragma once

#include <lua.hpp>

#include <string_view>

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

// Calls obj:name(...) where obj sits below the nargs values on top of the stack; the object and
// the arguments are replaced by nresults results.
inline void method_call(lua_State* L, const char* name, int nargs, int nresults) {
  int obj = lua_gettop(L) - nargs;
  lua_getfield(L, obj, name);
  lua_insert(L, obj);
  lua_call(L, nargs + 1, nresults);
}

// Pushes the class named name, bound through the bridge.
inline void push_class(lua_State* L, const char* name) {
  bridge::lua::push_class(L, bridge::lua::bind_class(L, name));
}

// Loads the import module (require "import"), which sets the global import.
inline void require_import(lua_State* L) {
  lua_getglobal(L, "require");
  lua_pushliteral(L, "import");
  lua_call(L, 1, 0);
}

// Calls the global import(name); leaves nresults results.
inline void import_name(lua_State* L, const char* name, int nresults = 0) {
  lua_getglobal(L, "import");
  lua_pushstring(L, name);
  lua_call(L, 1, nresults);
}

// Constructs the class cls with the nargs values on top of the stack; leaves the object.
inline void construct(lua_State* L, const char* cls, int nargs) {
  push_class(L, cls);
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

// Pushes the interpreter's host context (the activity or service), nil when it has none.
inline void push_host_context(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey); }

// Pushes cls.member of the class named cls (a static field, method or nested class).
inline void push_static(lua_State* L, const char* cls, const char* member) {
  push_class(L, cls);
  lua_getfield(L, -1, member);
  lua_remove(L, -2);
}

// Calls cls.method with the nargs values on top; leaves one result.
inline void call_static(lua_State* L, const char* cls, const char* method, int nargs) {
  push_static(L, cls, method);
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

// Calls host_context.method with the nargs values on top; leaves one result.
inline void call_host(lua_State* L, const char* method, int nargs) {
  push_host_context(L);
  lua_insert(L, -(nargs + 1));
  call_method(L, -(nargs + 1), method, nargs);
  lua_remove(L, -2);
}

// Starts the intent on top of the stack from the host context; pops it.
inline void start_intent(lua_State* L) {
  call_host(L, "startActivity", 1);
  lua_pop(L, 1);
}

// Pushes Intent(Intent.<action>); returns its absolute index.
inline int push_action_intent(lua_State* L, const char* action) {
  push_static(L, "android.content.Intent", action);
  construct(L, "android.content.Intent", 1);
  return lua_gettop(L);
}

// Pushes Intent(Intent.<action>, Uri.parse(uri)).
inline void push_uri_intent(lua_State* L, const char* action, std::string_view uri) {
  push_static(L, "android.content.Intent", action);
  lua_pushlstring(L, uri.data(), uri.size());
  call_static(L, "android.net.Uri", "parse", 1);
  construct(L, "android.content.Intent", 2);
}

}  // namespace korvane::modules
