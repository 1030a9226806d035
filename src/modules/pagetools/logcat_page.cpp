// The module `pagetools.logcat`, loaded by the log viewer page's main script: installs the
// page's globals (items, onMenuItemClick, onMenuItemSelected, readlog, clearlog, show,
// setContentView, copy) and starts the page: the search box filters the records, a fast-
// scrolling list takes the place of the page host's view pager, and the Lua filter is read.
// The log is read and cleared in runtime tasks; only show, on the UI thread, touches views.
#include <string>
#include <string_view>

#include "bridge/lua_bridge.hpp"
#include "engines/logrecord/log_record.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/pagetools/pagetools.hpp"
#include "platform/adapter_view.hpp"

namespace korvane::modules::pagetools {
namespace {

struct Filter {
  const char* title;
  const char* page_title;  // nullptr: the title stays (Clear)
  const char* argument;    // nullptr: clears instead of reading
};

constexpr Filter kFilters[] = {
    {"All", "LogCat - All", ""},
    {"Lua", "LogCat - Lua", "lua:* *:S"},
    {"Test", "LogCat - Test", "test:* *:S"},
    {"Tcc", "LogCat - Tcc", "tcc:* *:S"},
    {"Error", "LogCat - Error", "*:E"},
    {"Warning", "LogCat - Warning", "*:W"},
    {"Info", "LogCat - Info", "*:I"},
    {"Debug", "LogCat - Debug", "*:D"},
    {"Verbose", "LogCat - Verbose", "*:V"},
    {"Clear", nullptr, nullptr},
};

const Filter* find_filter(std::string_view title) {
  for (const Filter& f : kFilters)
    if (title == f.title) return &f;
  return nullptr;
}

// The page's state table is upvalue 1 of every closure: list (the ListView), adapter (the
// current one) and reading (the number of the latest read or clear; an older one's result is
// dropped, so the list always shows the last action chosen).
constexpr int kState = 1;

int state_index(lua_State*) { return lua_upvalueindex(kState); }

// Task callback: upvalue 2 is the action's number; passes the result to the global show.
int on_log_result(lua_State* L) {
  lua_getfield(L, state_index(L), "reading");
  bool latest = lua_rawequal(L, -1, lua_upvalueindex(2));
  lua_pop(L, 1);
  if (!latest) return 0;
  lua_getglobal(L, "show");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  return 0;
}

void start_task(lua_State* L, const char* source, const char* argument) {
  lua_getfield(L, state_index(L), "reading");
  lua_Integer n = lua_tointeger(L, -1) + 1;
  lua_pop(L, 1);
  lua_pushinteger(L, n);
  lua_setfield(L, state_index(L), "reading");
  lua_getglobal(L, "task");
  lua_pushstring(L, source);
  int nargs = 1;
  if (argument != nullptr) {
    lua_pushstring(L, argument);
    ++nargs;
  }
  lua_pushvalue(L, state_index(L));
  lua_pushinteger(L, n);
  lua_pushcclosure(L, on_log_result, 2);
  lua_call(L, nargs + 1, 0);
}

void run_action(lua_State* L, const Filter& f) {
  if (f.argument == nullptr) {
    start_task(L, kClearLogTask, nullptr);
    return;
  }
  lua_getglobal(L, "activity");
  lua_pushstring(L, f.page_title);
  call_method(L, lua_gettop(L) - 1, "setTitle", 1, 0);
  lua_pop(L, 1);
  start_task(L, kReadLogTask, f.argument);
}

int lc_menu_item_click(lua_State* L) {
  if (const Filter* f = lua_type(L, 1) == LUA_TSTRING ? find_filter(luax::to_view(L, 1)) : nullptr)
    run_action(L, *f);
  return 0;
}

int lc_menu_item_selected(lua_State* L) {
  const Filter* f = nullptr;
  if (!lua_isnoneornil(L, 2)) {
    call_method(L, 2, "getTitle", 0, 1);
    f = find_filter(luaL_tolstring(L, -1, nullptr));
    lua_pop(L, 2);
  }
  if (f != nullptr) {
    run_action(L, *f);
    return 0;
  }
  lua_getglobal(L, "print");
  lua_pushvalue(L, 2);
  lua_pushstring(L, "功能开发中。。。");
  lua_call(L, 2, 0);
  return 0;
}

int lc_readlog(lua_State* L) {
  luax::push(L, read_log(luaL_optstring(L, 1, "")));
  return 1;
}

int lc_clearlog(lua_State* L) {
  luax::push(L, clear_log());
  return 1;
}

// A new array adapter of selectable 18sp text rows holding the records, set on the list.
int lc_show(lua_State* L) {
  std::string_view text = luax::check_view(L, 1);
  push_class(L, "com.vintra.LuaArrayAdapter");
  lua_getglobal(L, "activity");
  lua_createtable(L, 1, 2);
  push_class(L, "android.widget.TextView");
  lua_rawseti(L, -2, 1);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "textIsSelectable");
  lua_pushliteral(L, "18sp");
  lua_setfield(L, -2, "textSize");
  lua_call(L, 2, 1);
  int adapter = lua_gettop(L);
  auto* a = dynamic_cast<platform::BaseAdapter*>(bridge::lua::to_object(L, adapter).get());
  if (a == nullptr) return luaL_error(L, "show: the array adapter is not an adapter");
  for (std::string_view rec : logrecord::split_records(text)) a->add(bridge::Value(std::string(rec)));
  lua_pushvalue(L, adapter);
  lua_setfield(L, state_index(L), "adapter");
  lua_getfield(L, state_index(L), "list");
  lua_pushvalue(L, adapter);
  call_method(L, lua_gettop(L) - 1, "setAdapter", 1, 0);
  return 0;
}

// Puts view in place of the page host's view pager, at index 1 of the pager's parent.
int lc_set_content_view(lua_State* L) {
  luaL_checkany(L, 1);
  lua_getglobal(L, "activity");
  call_method(L, lua_gettop(L), "getUiManager", 0, 1);
  lua_getfield(L, -1, "viewPager");
  int pager = lua_gettop(L);
  call_method(L, pager, "getParent", 0, 1);
  int parent = lua_gettop(L);
  lua_pushvalue(L, pager);
  call_method(L, parent, "removeView", 1, 0);
  lua_getglobal(L, "bridge");
  lua_getfield(L, -1, "instanceof");
  lua_pushvalue(L, parent);
  push_class(L, "android.widget.LinearLayout");
  lua_call(L, 2, 1);
  bool linear = lua_toboolean(L, -1);
  lua_pop(L, 2);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 1);
  if (linear) {
    push_class(L, "android.widget.LinearLayout$LayoutParams");
    lua_pushinteger(L, -1);  // MATCH_PARENT
    lua_pushinteger(L, -1);
    lua_call(L, 2, 1);
    call_method(L, parent, "addView", 3, 0);
    return 0;
  }
  call_method(L, parent, "addView", 2, 0);
  call_method(L, 1, "getLayoutParams", 0, 1);
  push_class(L, "com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior");
  lua_call(L, 0, 1);
  call_method(L, lua_gettop(L) - 1, "setBehavior", 1, 0);
  return 0;
}

int lc_copy(lua_State* L) {
  std::string text(luaL_checkstring(L, 1));
  lua_getglobal(L, "activity");
  copy_to_clipboard(L, lua_gettop(L), text, "已复制到剪切板");
  return 0;
}

// TextWatcher.onTextChanged: filters the current adapter's rows by the new text.
int lc_search_changed(lua_State* L) {
  lua_getfield(L, state_index(L), "adapter");
  if (lua_isnil(L, -1)) return 0;
  call_method(L, lua_gettop(L), "getFilter", 0, 1);
  luaL_tolstring(L, 1, nullptr);
  call_method(L, lua_gettop(L) - 1, "filter", 1, 0);
  return 0;
}

// AdapterView.OnItemLongClickListener: copies the record.
int lc_item_long_click(lua_State* L) {
  lua_getfield(L, 1, "getItemAtPosition");
  lua_pushvalue(L, 3);
  lua_call(L, 1, 1);
  lua_getglobal(L, "copy");
  lua_insert(L, -2);
  lua_call(L, 1, 0);
  lua_pushboolean(L, 1);
  return 1;
}

void set_closure(lua_State* L, int state, const char* name, lua_CFunction f) {
  lua_pushvalue(L, state);
  lua_pushcclosure(L, f, 1);
  lua_setglobal(L, name);
}

void attach_search(lua_State* L, int state) {
  lua_getglobal(L, "activity");
  call_method(L, lua_gettop(L), "getUiManager", 0, 1);
  lua_getfield(L, -1, "searchEditText");
  int box = lua_gettop(L);
  lua_pushstring(L, "输入关键字搜索日志");
  call_method(L, box, "setHint", 1, 0);
  push_listener(L, "android.text.TextWatcher", state, "onTextChanged", lc_search_changed,
                {"beforeTextChanged", "afterTextChanged"});
  call_method(L, box, "addTextChangedListener", 1, 0);
  lua_pop(L, 3);
}

void create_list(lua_State* L, int state) {
  push_class(L, "android.widget.ListView");
  lua_getglobal(L, "activity");
  lua_call(L, 1, 1);
  int list = lua_gettop(L);
  lua_pushboolean(L, 1);
  call_method(L, list, "setFastScrollEnabled", 1, 0);
  push_class(L, "android.widget.AdapterView$OnItemLongClickListener");
  lua_pushcfunction(L, lc_item_long_click);
  lua_call(L, 1, 1);
  call_method(L, list, "setOnItemLongClickListener", 1, 0);
  lua_setfield(L, state, "list");
}

int luaopen_logcat_page(lua_State* L) {
  lua_createtable(L, 0, 3);
  int state = lua_gettop(L);
  lua_pushinteger(L, 0);
  lua_setfield(L, state, "reading");

  lua_createtable(L, static_cast<int>(std::size(kFilters)), 0);
  for (size_t i = 0; i < std::size(kFilters); ++i) {
    lua_pushstring(L, kFilters[i].title);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setglobal(L, "items");
  set_closure(L, state, "onMenuItemClick", lc_menu_item_click);
  set_closure(L, state, "onMenuItemSelected", lc_menu_item_selected);
  set_closure(L, state, "readlog", lc_readlog);
  set_closure(L, state, "clearlog", lc_clearlog);
  set_closure(L, state, "show", lc_show);
  set_closure(L, state, "setContentView", lc_set_content_view);
  set_closure(L, state, "copy", lc_copy);

  attach_search(L, state);
  create_list(L, state);
  lua_pushvalue(L, state);
  lua_pushcclosure(L, lc_menu_item_click, 1);
  lua_pushliteral(L, "Lua");
  lua_call(L, 1, 0);
  lua_getglobal(L, "setContentView");
  lua_getfield(L, state, "list");
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

KORVANE_MODULE("pagetools.logcat", luaopen_logcat_page);

}  // namespace korvane::modules::pagetools
