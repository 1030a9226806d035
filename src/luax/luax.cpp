#include "luax/luax.hpp"

namespace korvane::luax {

void raise_status(lua_State* L, const Status& st) { raise_message(L, st.message()); }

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
