// The module `jpairs`: `for i, v in jpairs(array)` visits every element of a platform array
// in order, positions counted from 1; a null element does not end the loop.
#include "luax/registry.hpp"

namespace korvane::modules {
namespace {

int jpairs_next(lua_State* L) {
  lua_Integer i = luaL_checkinteger(L, 2);
  lua_len(L, 1);
  lua_Integer n = lua_tointeger(L, -1);
  if (i >= n) return 0;
  lua_pushinteger(L, i + 1);
  lua_geti(L, 1, i);
  return 2;
}

int jpairs(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushcfunction(L, jpairs_next);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  return 3;
}

int luaopen_jpairs(lua_State* L) {
  lua_pushcfunction(L, jpairs);
  return 1;
}

}  // namespace

KORVANE_MODULE("jpairs", luaopen_jpairs);

}  // namespace korvane::modules
