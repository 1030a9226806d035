// The module `pagetools.luadoc`, loaded by the documentation page's main script: the menu
// entry "目录" opens the documentation's contents in the page host's current web view.
#include <string>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/pagetools/pagetools.hpp"

namespace korvane::modules::pagetools {
namespace {

// Where the documentation is published; a page may set the global `docsite` to another one.
constexpr const char* kDocSite = "https://korvane.github.io/";
constexpr const char* kContentsTitle = "目录";

int ld_menu_item_click(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING || luax::to_view(L, 1) != kContentsTitle) return 0;
  std::string site = kDocSite;
  if (lua_getglobal(L, "docsite") == LUA_TSTRING) site = lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_getglobal(L, "activity");
  call_method(L, lua_gettop(L), "getUiManager", 0, 1);
  lua_getfield(L, -1, "currentFragment");
  lua_getfield(L, -1, "urlLoader");
  luax::push(L, site + "luadoc/contents.html#contents");
  call_method(L, lua_gettop(L) - 1, "loadUrl", 1, 0);
  return 0;
}

int luaopen_luadoc_page(lua_State* L) {
  lua_createtable(L, 1, 0);
  lua_pushstring(L, kContentsTitle);
  lua_rawseti(L, -2, 1);
  lua_setglobal(L, "items");
  lua_pushcfunction(L, ld_menu_item_click);
  lua_setglobal(L, "onMenuItemClick");
  return 0;
}

}  // namespace

KORVANE_MODULE("pagetools.luadoc", luaopen_luadoc_page);

}  // namespace korvane::modules::pagetools
