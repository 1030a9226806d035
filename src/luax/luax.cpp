/*
 * The raising helpers put their message on the Lua stack and end in lua_error, which does not
 * return.
 */
#include "luax/luax.hpp"

namespace korvane::luax {

void raise_status(lua_State* L, const Status& st) { raise_message(L, st.message()); }

int traceback_handler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (msg == nullptr) {
    // An error object whose __tostring gives a string is reported as that text, without a
    // traceback.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, msg, 1);
  return 1;
}

void raise_at_caller(lua_State* L, std::string_view msg) {
  luaL_where(L, 1);
  push(L, msg);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

void raise_message(lua_State* L, std::string_view msg) {
  push(L, msg);
  lua_error(L);
  __builtin_unreachable();
}

}  // namespace korvane::luax
