// Module `modules.strings`: a split with a limit on the string library and an array slice on
// the table library; loading it also makes sure the extended utf8 library is there.
//   string.split(text, pattern [, limit]) -> array of the non-empty pieces between matches;
//       with limit > 0 at most limit pieces, the last one the rest of the text. Patterns
//       match whole UTF-8 characters, and an empty match moves on by one character.
//   table.slice(t [, first [, last [, step]]]) -> array of t[first], t[first + step] ...
//       up to last (default 1, #t, 1), leaving out the elements that are nil
// The module's value is the table {split = string.split, slice = table.slice}.
#include "host/utf8_extension.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace {

namespace luax = korvane::luax;
using korvane::host::Utf8Pattern;

void append_piece(lua_State* L, std::string_view text, size_t from, size_t to, lua_Integer* n) {
  if (to <= from) return;  // empty pieces are never kept
  luax::push(L, text.substr(from, to - from));
  lua_rawseti(L, -2, ++*n);
}

int strings_split(lua_State* L) {
  std::string_view text = luax::check_view(L, 1);
  std::string_view pat = luax::check_view(L, 2);
  lua_Integer limit = luaL_optinteger(L, 3, 0);
  lua_newtable(L);
  Utf8Pattern pattern(L, text, pat);
  lua_Integer n = 0;
  size_t prev = 0;  // end of the previous match
  size_t from = 0;  // where the next search starts
  size_t b = 0, e = 0;
  while (from <= text.size() && !(pattern.anchored() && from > 0) &&
         pattern.find(from, &b, &e)) {
    if (limit > 0 && n == limit - 1) break;  // the rest becomes the last piece
    append_piece(L, text, prev, b, &n);
    prev = e;
    from = e > b ? e : b + (b < text.size() ? korvane::host::utf8_char_size(text, b) : 1);
  }
  append_piece(L, text, prev, text.size(), &n);
  return 1;
}

int strings_slice(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Integer first = luaL_optinteger(L, 2, 1);
  lua_Integer last = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
  lua_Integer step = luaL_optinteger(L, 4, 1);
  luaL_argcheck(L, step != 0, 4, "step is zero");
  lua_newtable(L);
  lua_Integer n = 0;
  // Walk as a numeric for loop would; the distance left is kept unsigned so that no step
  // overflows near the ends of the integer range.
  auto stride = step > 0 ? static_cast<lua_Unsigned>(step) : 0u - static_cast<lua_Unsigned>(step);
  for (lua_Integer i = first; step > 0 ? i <= last : i >= last;) {
    if (lua_geti(L, 1, i) == LUA_TNIL) {
      lua_pop(L, 1);
    } else {
      lua_rawseti(L, -2, ++n);
    }
    lua_Unsigned left = step > 0 ? static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(i)
                                 : static_cast<lua_Unsigned>(i) - static_cast<lua_Unsigned>(last);
    if (left < stride) break;
    i = static_cast<lua_Integer>(static_cast<lua_Unsigned>(i) +
                                 (step > 0 ? stride : 0u - stride));
  }
  return 1;
}

// Stores f (on top) in the table that values of the given kind look methods up in.
void add_to_library(lua_State* L, const char* library, const char* name, lua_CFunction f) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, library);
  luaL_checktype(L, -1, LUA_TTABLE);
  lua_pushcfunction(L, f);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

int luaopen_strings(lua_State* L) {
  korvane::host::push_utf8_library(L);
  lua_pop(L, 1);
  add_to_library(L, "string", "split", strings_split);
  add_to_library(L, "table", "slice", strings_slice);
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, strings_split);
  lua_setfield(L, -2, "split");
  lua_pushcfunction(L, strings_slice);
  lua_setfield(L, -2, "slice");
  return 1;
}

}  // namespace

KORVANE_MODULE("modules.strings", luaopen_strings);
