// The module `block_exit_when_debug.module` (the exit guard): while an app runs inside the
// page-project host's own package, ending the process would end the host, so every exit
// request of the app finishes the current activity instead. In any other package `os.exit`
// and `System.exit` behave as before. Loading it replaces `os.exit` and the global `System`
// (a proxy for java.lang.System that reads static fields once and calls static methods).
#include <string_view>

#include "bridge/lua_bridge.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/pagetools/pagetools.hpp"

namespace korvane::modules::pagetools {
namespace {

constexpr std::string_view kHostPackage = "dev.aruzivadu";

// Upvalues shared by the guard's closures.
constexpr int kGuarded = 1;   // boolean
constexpr int kContext = 2;   // the host context
constexpr int kPrevious = 3;  // the previous os.exit, or the class java.lang.System

void finish_activity(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushliteral(L, "activity");
  int t = lua_rawget(L, -2);
  lua_remove(L, -2);
  if (t == LUA_TNIL) {
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(kContext));
  }
  call_method(L, lua_gettop(L), "finish", 0, 0);
  lua_pop(L, 1);
}

int guarded_os_exit(lua_State* L) {
  if (lua_toboolean(L, lua_upvalueindex(kGuarded))) {
    finish_activity(L);
    return 0;
  }
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(kPrevious));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

int guarded_system_exit(lua_State* L) {
  if (lua_toboolean(L, lua_upvalueindex(kGuarded))) {
    finish_activity(L);
    return 0;
  }
  int n = lua_gettop(L);
  lua_getfield(L, lua_upvalueindex(kPrevious), "exit");
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// A name that is no static field: calls the static method of that name (upvalue 2) of the
// class (upvalue 1); the class binder raises for a name it does not know.
int static_call(lua_State* L) {
  int n = lua_gettop(L);
  lua_getfield(L, lua_upvalueindex(1), lua_tostring(L, lua_upvalueindex(2)));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// System proxy __index(t, name): a static field is read now and kept; any other name keeps a
// function calling the static method of that name.
int system_index(lua_State* L) {
  const bridge::Class* cls = bridge::lua::to_class(L, lua_upvalueindex(1));
  if (lua_type(L, 2) != LUA_TSTRING || cls == nullptr) return 0;
  if (cls->static_field(luax::to_view(L, 2)) != nullptr) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
  } else {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, static_call, 2);
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// The host context: the activity, else the object that runs the script, else the service.
void push_host_context(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  for (const char* name : {"activity", "this", "service"}) {
    lua_pushstring(L, name);
    if (lua_rawget(L, -2) != LUA_TNIL) {  // a raw global: no class lookup for "this"
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);
  }
  luaL_error(L, "block_exit_when_debug: no host context (activity or service)");
}

int luaopen_exit_guard(lua_State* L) {
  push_host_context(L);
  int ctx = lua_gettop(L);
  call_method(L, ctx, "getPackageName", 0, 1);
  bool guarded = luax::to_view(L, -1) == kHostPackage;
  lua_pop(L, 1);

  push_class(L, "java.lang.System");
  int system = lua_gettop(L);
  lua_pushnil(L);
  lua_setglobal(L, "System");
  lua_createtable(L, 0, 4);  // the proxy
  lua_pushboolean(L, guarded);
  lua_pushvalue(L, ctx);
  lua_pushvalue(L, system);
  lua_pushcclosure(L, guarded_system_exit, 3);
  lua_setfield(L, -2, "exit");
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, system);
  lua_pushcclosure(L, system_index, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "System");

  lua_getglobal(L, "os");
  lua_pushboolean(L, guarded);
  lua_pushvalue(L, ctx);
  lua_getfield(L, -3, "exit");
  lua_pushcclosure(L, guarded_os_exit, 3);
  lua_setfield(L, -2, "exit");
  return 0;
}

}  // namespace

KORVANE_MODULE("block_exit_when_debug.module", luaopen_exit_guard);

}  // namespace korvane::modules::pagetools
