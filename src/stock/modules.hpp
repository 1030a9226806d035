// The C modules that the stock interpreter loads as `require "korvane.NAME"`: one shared
// object holding the platform-free modules, reached under one file name per module
// (korvane/NAME.so). Hyphens cannot appear in an entry name (the searcher drops everything
// from the first hyphen of a module name), so the extensions `db-type`, `db-stream`,
// `db-query` and `db-pack` are `korvane.db_type`, ... here. Stateless.
#pragma once

#include <lua.hpp>

namespace korvane::stock {

// Opens the built-in module named builtin and returns its value, as the host's `require`
// would.
int open_builtin(lua_State* L, const char* builtin);

}  // namespace korvane::stock
