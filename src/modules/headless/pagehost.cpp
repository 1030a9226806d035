// `headless` readers and drivers of the page host: pagehost() (the journal), pageMenu() (the
// toolbar menu built from the page's global `items`), and the user's actions that make the
// host call the page's callbacks by name: searchSubmit(keyword), menuClick(title),
// setDrawer(lists) and drawerClick(listIndex, itemIndex), fabClick(). Each action returns
// true when the page defines the callback.
#include <string>
#include <vector>

#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "modules/headless/headless.hpp"
#include "platform/spans.hpp"
#include "platform/content.hpp"
#include "platform/java_util.hpp"
#include "platform/page_host.hpp"
#include "platform/records.hpp"
#include "platform/text_view.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;
using bridge::Value;

// Lets a script read the page host's journal and menu and play the user's actions on the page. The
// journal comes straight from the platform records, while the other functions first get the
// activity from activity_of(), which raises a Lua error when there is no page host. The actions
// that stand for a click or a submitted search end in callback(), which calls the page's function
// by name and pushes whether it was there; setDrawer hands its lists to the page host instead.
int headless_pagehost(lua_State* L) {
  const auto& list = platform::records().pagehost;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    lua_createtable(L, static_cast<int>(list[i].size()), 0);
    for (size_t j = 0; j < list[i].size(); ++j) {
      bl::push_value(L, list[i][j]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(j + 1));
    }
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// Raises an error where it could have returned null, so callers use the result unchecked. The cast
// alone would let other Activity classes through, hence the test on the class name.
std::shared_ptr<platform::Activity> activity_of(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref ctx = bl::to_object(L, -1);
  lua_pop(L, 1);
  auto a = std::dynamic_pointer_cast<platform::Activity>(ctx);
  if (!a || a->java_class()->simple_name() != "TesselActivity") luaL_error(L, "no page host: run with --page-project");
  return a;
}

// Calls the page's global callback; pushes whether it was defined.
int callback(lua_State* L, platform::Activity& a, const char* name, const std::vector<Value>& args) {
  std::string error;
  bool called = false;
  try {
    // call_script may be unset, so it is tested before the call. With none set the result is
    // false, the same as for a callback the page does not define.
    called = a.call_script && a.call_script(name, args);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) return luaL_error(L, "%s", error.c_str());
  lua_pushboolean(L, called);
  return 1;
}

// The menu titles from the page's global `items` (a table of texts), in order.
std::vector<std::string> menu_titles(lua_State* L) {
  std::vector<std::string> titles;
  if (lua_getglobal(L, "items") == LUA_TTABLE) {
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= n; ++i) {
      // Entries that are not strings are skipped and the rest close up: {"A", 5, "B"} gives "A"
      // and "B".
      if (lua_rawgeti(L, -1, i) == LUA_TSTRING) titles.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  // lua_getglobal pushes one value whatever its type, so this pop is needed even when items is
  // nil.
  lua_pop(L, 1);
  return titles;
}

int headless_page_menu(lua_State* L) {
  // Called only for its check: it raises an error without a page host, and the activity it returns
  // is not used.
  activity_of(L);
  std::vector<std::string> titles = menu_titles(L);
  lua_createtable(L, static_cast<int>(titles.size()), 0);
  for (size_t i = 0; i < titles.size(); ++i) {
    lua_pushstring(L, titles[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_search_submit(lua_State* L) {
  std::string keyword = luaL_checkstring(L, 1);
  auto a = activity_of(L);
  auto host = platform::page_host_of(a);
  // The search field gets its text before onSearchEvent is called, so a handler that reads the
  // field finds the new keyword in it.
  platform::set_text_notifying(static_cast<platform::TextView&>(*host->search_edit_text), keyword);
  return callback(L, *a, "onSearchEvent", {Value(keyword)});
}

int headless_menu_click(lua_State* L) {
  std::string title = luaL_checkstring(L, 1);
  auto a = activity_of(L);
  // OverflowButton is accepted without being listed in items. Other titles must match an entry
  // exactly, and items is read again on each click, so changes the page has made to it count.
  bool known = title == "OverflowButton";
  for (const std::string& t : menu_titles(L)) known = known || t == title;
  if (!known) return luaL_error(L, "menuClick: the page's menu has no item '%s'", title.c_str());
  return callback(L, *a, "onMenuItemClick", {Value(title)});
}

int headless_set_drawer(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  std::vector<std::vector<std::string>> lists;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 1));
  // All titles are copied into C++ strings before the page host is looked up, so a bad entry
  // raises an error while the drawer is still unchanged.
  for (lua_Integer i = 1; i <= n; ++i) {
    if (lua_rawgeti(L, 1, i) != LUA_TTABLE) return luaL_argerror(L, 1, "a list of lists of titles expected");
    std::vector<std::string> list;
    lua_Integer m = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer j = 1; j <= m; ++j) {
      if (lua_rawgeti(L, -1, j) != LUA_TSTRING) return luaL_argerror(L, 1, "a list of lists of titles expected");
      list.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lists.push_back(std::move(list));
  }
  platform::page_host_of(activity_of(L))->set_drawer(lists);
  return 0;
}

int headless_drawer_click(lua_State* L) {
  lua_Integer list = luaL_checkinteger(L, 1);
  lua_Integer item = luaL_checkinteger(L, 2);
  auto a = activity_of(L);
  auto host = platform::page_host_of(a);
  auto& data = static_cast<platform::ArrayList&>(*host->drawer_data);
  // These indexes start at 0, unlike the Lua arrays this module returns: with two lists, 0 and 1
  // pass and 2 is refused. The check must come before the access below, which indexes items()
  // directly. The callback receives both numbers as given, still counted from 0.
  luaL_argcheck(L, list >= 0 && list < data.size(), 1, "no such drawer list");
  auto& items = static_cast<platform::ArrayList&>(*data.items()[static_cast<size_t>(list)].as_object());
  luaL_argcheck(L, item >= 0 && item < items.size(), 2, "no such drawer item");
  return callback(L, *a, "onDrawerListItemClick",
                  {Value(host->drawer_data), Value(host->drawer_list), Value(static_cast<int64_t>(list)),
                   Value(static_cast<int64_t>(item))});
}

int headless_fab_click(lua_State* L) {
  auto a = activity_of(L);
  return callback(L, *a, "onFloatingActionButtonClick", {Value(platform::page_host_of(a)->floating_button)});
}

KORVANE_HEADLESS("pagehost", headless_pagehost);
KORVANE_HEADLESS("pageMenu", headless_page_menu);
KORVANE_HEADLESS("searchSubmit", headless_search_submit);
KORVANE_HEADLESS("menuClick", headless_menu_click);
KORVANE_HEADLESS("setDrawer", headless_set_drawer);
KORVANE_HEADLESS("drawerClick", headless_drawer_click);
KORVANE_HEADLESS("fabClick", headless_fab_click);

}  // namespace
}  // namespace korvane::modules
