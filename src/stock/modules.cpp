// Entry points for the stock interpreter: a row KORVANE_STOCK_ENTRY(name, builtin) gives
// luaopen_korvane_<name>, which opens the built-in module, so it behaves and reports errors
// exactly as inside the host. The build reads the rows to name the module files.
// Nothing here allocates across a Lua call: an error raised by the interpreter (a longjmp
// when it is built as C) passes no live C++ object.
#include "stock/modules.hpp"

#include <cstring>

#include "luax/registry.hpp"

namespace korvane::stock {

int open_builtin(lua_State* L, const char* builtin) {
  lua_CFunction open = nullptr;
  for (const luax::ModuleDef& m : luax::registered_modules()) {
    if (std::strcmp(m.name, builtin) == 0) open = m.open;
  }
  if (open == nullptr) return luaL_error(L, "module '%s' is not built in", builtin);
  lua_settop(L, 1);
  lua_pushcfunction(L, open);
  lua_pushstring(L, builtin);
  lua_call(L, 1, 1);
  return 1;
}

}  // namespace korvane::stock

#define KORVANE_STOCK_ENTRY(name, builtin)                                              \
  extern "C" __attribute__((visibility("default"))) int luaopen_korvane_##name(lua_State* L) { \
    return korvane::stock::open_builtin(L, builtin);                                   \
  }

KORVANE_STOCK_ENTRY(db, "db")
KORVANE_STOCK_ENTRY(db_type, "db-type")
KORVANE_STOCK_ENTRY(db_stream, "db-stream")
KORVANE_STOCK_ENTRY(db_query, "db-query")
KORVANE_STOCK_ENTRY(db_pack, "db-pack")
KORVANE_STOCK_ENTRY(base64, "base64")
KORVANE_STOCK_ENTRY(hex, "hex")
KORVANE_STOCK_ENTRY(http, "http")
KORVANE_STOCK_ENTRY(console, "console")
KORVANE_STOCK_ENTRY(jpairs, "jpairs")
KORVANE_STOCK_ENTRY(check, "check")
