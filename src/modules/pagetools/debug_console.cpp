// The module `simple_debug_helper.pelmo` (the debug console): in the page-project host's own
// package it puts a floating "Console" button over the app that opens a panel with four
// tabs: Console (printed output, error reports and a box running a line of script),
// Variables (the globals by type), Logcat (the system log by filter) and Application
// (recreate or close the activity). `print` and `error` also write to the Console tab.
// The overlay's views go to a private id table, never to the app's globals. Log reading runs
// in runtime tasks; everything else on the UI thread.
#include <string>
#include <string_view>
#include <vector>

#include "bridge/lua_bridge.hpp"
#include "engines/logrecord/log_record.hpp"
#include "host/chunk_loader.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/env_dump.hpp"
#include "modules/pagetools/pagetools.hpp"
#include "platform/adapter_view.hpp"

namespace korvane::modules::pagetools {
namespace {

// Compared with getPackageName at load; in any other package luaopen_debug_console returns before
// it touches a global or a view.
constexpr std::string_view kHostPackage = "dev.aruzivadu";
// Android colours are signed 32-bit ints, so the cast matters: 0xFF2196F3 becomes -14575885, while
// without it the lua_Integer would be 4280391411, beyond the range of a Java int.
constexpr lua_Integer kBlue = static_cast<int32_t>(0xFF2196F3);
constexpr lua_Integer kRed = static_cast<int32_t>(0xFFAE0000);
constexpr lua_Integer kGreen = static_cast<int32_t>(0xFF54A13B);
constexpr lua_Integer kWhite = static_cast<int32_t>(0xFFFFFFFF);
constexpr lua_Integer kGrey = static_cast<int32_t>(0xFFF2F1F6);
constexpr lua_Integer kBlack = static_cast<int32_t>(0xFF000000);
// The values of View.GONE and View.VISIBLE; a gone view also takes no space in its layout.
constexpr int kGone = 8;
constexpr int kVisible = 0;

// The position here is the page number: build_pages adds its pages in this order and on_refresh
// switches on the same numbers, so a reordering must be made in all three places.
const char* const kTabs[] = {"Console", "Variables", "Logcat", "Application"};
// These must be spelled as luaL_typename returns them, since each serves as button label, as value
// of state.category and as key of state.vars.
const char* const kCategories[] = {"string", "number", "table", "boolean", "function", "userdata"};

// The name is both the button's label and the value kept in state.filter; the argument goes to the
// log-reading task.
struct Filter {
  const char* name;
  const char* argument;
};
// Logcat filter expressions: "lua:* *:S" lets through the tag lua at every priority and silences
// all other tags.
const Filter kFiltersA[] = {{"All", ""}, {"Lua", "lua:* *:S"}, {"Tcc", "tcc:* *:S"}, {"Test", "test:* *:S"}};
// These choose by priority across all tags: "*:W" keeps warnings and whatever is more severe.
const Filter kFiltersB[] = {{"Error", "*:E"}, {"Warning", "*:W"}, {"Info", "*:I"}, {"Debug", "*:D"}, {"Verbose", "*:V"}};

// A layout table described in C++: class name, attributes (texts the layout loader
// converts), children.
struct Node {
  const char* cls;
  // Only pointers are held, so the texts must outlive the node; string literals and the static
  // name tables do.
  std::vector<std::pair<const char*, const char*>> attrs;
  std::vector<Node> children;
};

// Builds the table recursively and leaves it on the stack: the class at index 1, the children from
// index 2 in view order, the attributes as named fields. row_layout gives {LinearLayout,
// {TextView, ...}, {View, ...}, orientation = "vertical", layout_width = "fill"}.
void push_layout(lua_State* L, const Node& n) {
  lua_createtable(L, static_cast<int>(n.children.size()) + 1, static_cast<int>(n.attrs.size()));
  push_class(L, n.cls);
  lua_rawseti(L, -2, 1);
  for (const auto& [k, v] : n.attrs) {
    lua_pushstring(L, v);
    lua_setfield(L, -2, k);
  }
  // Index 1 is taken by the class, so child 0 goes to 2, child 1 to 3 and so on.
  for (size_t i = 0; i < n.children.size(); ++i) {
    push_layout(L, n.children[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 2));
  }
}

// Every row: a 13dp text view with 2.5dp inner spacing and 8dp left margin above a divider;
// blue text unless the row sets its colour.
const Node& row_layout() {
  static const Node n{"android.widget.LinearLayout", {{"orientation", "vertical"}, {"layout_width", "fill"}},
                      {{"android.widget.TextView",
                        {{"id", "tv"}, {"textSize", "13dp"}, {"padding", "2.5dp"}, {"layout_marginLeft", "8dp"},
                         {"layout_width", "fill"}, {"textColor", "#ff2196f3"}}, {}},
                       {"android.view.View", {{"layout_width", "fill"}, {"layout_height", "1px"},
                                              {"backgroundColor", "#ffe5e5e5"}}, {}}}};
  return n;
}

// Four tabs of 25%w fill the width. The ids "line" and "tv" are the keys under which mark_tabs
// supplies each tab's data, so they must change together.
const Node& tab_layout() {
  static const Node n{"android.widget.LinearLayout", {{"layout_width", "25%w"}, {"layout_height", "32dp"}},
                      {{"android.view.View", {{"id", "line"}, {"layout_width", "1px"}, {"layout_height", "fill"},
                                              {"backgroundColor", "#ffd0d0d0"}}, {}},
                       {"android.widget.TextView", {{"id", "tv"}, {"layout_width", "fill"},
                                                    {"layout_height", "fill"}, {"gravity", "center"}}, {}}}};
  return n;
}

// The state table (upvalue 1 of every closure): ids (the private id table) and the rest of
// the console's state: previous print and error, decor, panel, attached, filter, category,
// vars (rows by type), adapters.
constexpr int kState = 1;
// A pseudo-index, which stays valid however much is pushed. The helpers take it or, during
// loading, the absolute index of the table; a relative index would shift as soon as a helper
// pushes something.
int S(lua_State*) { return lua_upvalueindex(kState); }

// The extra upvalues must already be on top of the stack and are consumed. With extra = 1 the
// stack goes from [name] to [name, state], then [state, name], so the state is always upvalue 1
// and the name upvalue 2.
void push_closure(lua_State* L, int state, lua_CFunction f, int extra = 0) {
  lua_pushvalue(L, state);
  if (extra > 0) lua_insert(L, -extra - 1);
  lua_pushcclosure(L, f, extra + 1);
}

// Pushes ids[name].
void push_id(lua_State* L, int state, const char* name) {
  // Leaves just the view, or nil while no loaded layout has defined the id; post_console_row
  // depends on that nil.
  lua_getfield(L, state, "ids");
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
}

// Calls setVisibility(visibility) on the view on top of the stack, leaving the view there.
void set_visibility(lua_State* L, int visibility) {
  // Once the argument is pushed the view sits one below the top; call_method consumes the
  // argument, so the view is on top again.
  lua_pushinteger(L, visibility);
  call_method(L, lua_gettop(L) - 1, "setVisibility", 1, 0);
}

// loadlayout(layout, ids, FrameLayout)
void load_layout(lua_State* L, int state, const Node& n) {
  // Leaves the root view on the stack for the caller to store or attach. Views with an "id"
  // attribute can be fetched with push_id from then on.
  lua_getglobal(L, "loadlayout");
  push_layout(L, n);
  lua_getfield(L, state, "ids");
  push_class(L, "android.widget.FrameLayout");
  lua_call(L, 3, 1);
}

// Pushes the row table {tv = {text = text, textColor = color}}.
void push_row(lua_State* L, std::string_view text, lua_Integer color) {
  lua_createtable(L, 0, 1);
  lua_createtable(L, 0, 2);
  luax::push(L, text);
  lua_setfield(L, -2, "text");
  lua_pushinteger(L, color);
  lua_setfield(L, -2, "textColor");
  lua_setfield(L, -2, "tv");
}

// The adapter of the list ids[list].
void push_adapter(lua_State* L, int state, const char* list) {
  // The adapter is reached through its view every time, so the list needs its adapter set first:
  // make_list_adapter does this for the three page lists, build_panel for the tab strip.
  push_id(L, state, list);
  call_method(L, lua_gettop(L), "getAdapter", 0, 1);
  lua_remove(L, -2);
}

// Changes the list at once, so it belongs on the UI thread; code that may run elsewhere goes
// through post_console_row instead.
void add_row(lua_State* L, int state, const char* list, std::string_view text, lua_Integer color) {
  push_adapter(L, state, list);
  int a = lua_gettop(L);
  push_row(L, text, color);
  call_method(L, a, "add", 1, 0);
  call_method(L, a, "notifyDataSetChanged", 0, 0);
  lua_pop(L, 1);
}

// Empties the adapter's data and then notifies, since the list redraws its rows only after the
// notification.
void clear_list(lua_State* L, int state, const char* list) {
  push_adapter(L, state, list);
  call_method(L, lua_gettop(L), "clear", 0, 0);
  call_method(L, lua_gettop(L), "notifyDataSetChanged", 0, 0);
  lua_pop(L, 1);
}

// Runnable posted by print and error: upvalue 2 the text, 3 the colour.
int posted_row(lua_State* L) {
  // The text view points into the string held by upvalue 2, which the running closure keeps alive
  // until add_row has pushed its own copy.
  add_row(L, S(L), "print_lv", luax::to_view(L, lua_upvalueindex(2)), lua_tointeger(L, lua_upvalueindex(3)));
  return 0;
}

// Posts a Console row to the list view's UI-thread queue (nothing before the list exists).
void post_console_row(lua_State* L, int state, std::string_view text, lua_Integer color) {
  // print and error are replaced before the pages are built, so a call made in between finds nil
  // here and is dropped from the tab, though the previous function still runs.
  push_id(L, state, "print_lv");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  int list = lua_gettop(L);
  // Calling the interface with a function gives a Runnable that runs it. The three values pushed
  // next become upvalues 1 to 3 in the order posted_row reads them.
  push_class(L, "java.lang.Runnable");
  lua_pushvalue(L, state);
  luax::push(L, text);
  lua_pushinteger(L, color);
  lua_pushcclosure(L, posted_row, 3);
  lua_call(L, 1, 1);
  call_method(L, list, "post", 1, 0);
  lua_pop(L, 1);
}

// print: joins the text forms with ",", calls the previous print, posts the "> " row.
int console_print(lua_State* L) {
  int n = lua_gettop(L);
  // luaL_tolstring honours __tostring and pushes its result, hence the pop in each round. print(1,
  // nil, "a") gives the row "> 1,nil,a".
  std::string joined;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) joined += ',';
    joined += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  // Taken from the state table, not from the globals: the global print is this very function and
  // would call itself without end.
  lua_getfield(L, S(L), "print");
  for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
  lua_call(L, n, 0);
  post_console_row(L, S(L), "> " + joined, kBlue);
  return 0;
}

// error: posts the "error：" row, then raises through the previous error. A position level
// counts one more, for this function's own frame, so the message points at the caller.
int console_error(lua_State* L) {
  int n = lua_gettop(L);
  std::string text = "error：";
  text += luaL_tolstring(L, 1, nullptr);
  lua_pop(L, 1);
  // Posted before the raise, because nothing after the raise runs. The row therefore appears even
  // when a pcall catches the error, and it lacks the position, which the previous error adds
  // later.
  post_console_row(L, S(L), text, kRed);
  lua_Integer level = luaL_optinteger(L, 2, 1);
  lua_getfield(L, S(L), "error");
  lua_pushvalue(L, 1);
  // error("x") has level 1 and passes 2: seen from the previous error, level 1 is this C function
  // and level 2 the script line that called it. Level 0 asks for no position and must stay 0. The
  // message goes on as the original value, so an error table reaches pcall intact.
  lua_pushinteger(L, level > 0 ? level + 1 : level);
  lua_call(L, n >= 1 ? 2 : 0, 0);
  return 0;
}

// table.map(t, f): every value replaced by f(key, value), in place.
int table_map(lua_State* L) {
  // For example table.map({1, 2}, function(k, v) return v * 10 end) turns the table into {10, 20}.
  // A nil result removes the entry; lua_next permits changing or clearing existing fields during a
  // traversal, but not adding new ones.
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    // The stack is now key, value, result. lua_settable needs a key below the result and consumes
    // both, so a copy of the key goes there; the original stays behind for the next lua_next.
    lua_pushvalue(L, -3);
    lua_insert(L, -2);
    lua_settable(L, 1);
    lua_pop(L, 1);
  }
  return 0;
}

// Marks the label of the button at index btn blue and the others in the same bars black.
void mark_buttons(lua_State* L, int state, const char* const* bars, size_t nbars, int btn) {
  // btn must be an absolute index, as the loops push above it. Passing several bars treats them as
  // one group, so choosing a button in one bar also turns the marked one in the other black.
  for (size_t b = 0; b < nbars; ++b) {
    push_id(L, state, bars[b]);
    int bar = lua_gettop(L);
    call_method(L, bar, "getChildCount", 0, 1);
    lua_Integer count = lua_tointeger(L, -1);
    lua_pop(L, 1);
    for (lua_Integer i = 0; i < count; ++i) {
      lua_pushinteger(L, i);
      call_method(L, bar, "getChildAt", 1, 1);
      // LUA_OPEQ honours __eq, so the match does not depend on both stack slots holding the very
      // same Lua value for the view. The comparison is evaluated before the push, while the child
      // is still at -1.
      lua_pushinteger(L, lua_compare(L, -1, btn, LUA_OPEQ) ? kBlue : kBlack);
      call_method(L, lua_gettop(L) - 1, "setTextColor", 1, 0);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

// ---- Variables

void build_variable_rows(lua_State* L, int state) {
  // Starts from fresh lists on each call, so globals removed since the last build vanish. A global
  // x = 5 becomes the row "x => 5" under "number"; the order within a category is that of
  // lua_next, which is unspecified.
  lua_createtable(L, 0, 6);
  int vars = lua_gettop(L);
  for (const char* c : kCategories) {
    lua_newtable(L);
    lua_setfield(L, vars, c);
  }
  // The globals table is walked raw, so names that a metatable would supply on demand are neither
  // listed nor looked up.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  int g = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, g) != 0) {
    // _G refers to the globals table itself, so its row would dump all globals over again.
    if (lua_type(L, -2) == LUA_TSTRING && luax::to_view(L, -2) == "_G") {
      lua_pop(L, 1);
      continue;
    }
    const char* type = luaL_typename(L, -1);
    // A coroutine has the type "thread", which has no list in vars: nil comes back, and both it
    // and the value are popped, leaving the key for lua_next.
    if (lua_getfield(L, vars, type) != LUA_TTABLE) {  // coroutines and the like: not listed
      lua_pop(L, 2);
      continue;
    }
    int list = lua_gettop(L);
    // luaL_tolstring converts a copy. lua_tolstring would turn a numeric key into a string in
    // place, and lua_next would then fail to find its position.
    std::string text = luaL_tolstring(L, -3, nullptr);
    lua_pop(L, 1);
    text += " => ";
    // From the bottom the stack holds key, value, list, so the value is at -2, and at -3 once
    // env_dump has been pushed. Tables are dumped with their content; other values give their
    // plain text form.
    if (lua_type(L, -2) == LUA_TTABLE) {
      lua_pushcfunction(L, env_dump);
      lua_pushvalue(L, -3);
      lua_call(L, 1, 1);
    } else {
      luaL_tolstring(L, -2, nullptr);
    }
    text += luax::to_view(L, -1);
    lua_pop(L, 1);
    push_row(L, text, kBlue);
    // Appends at length + 1; the row is consumed, and the following pop removes list and value but
    // keeps the key.
    lua_rawseti(L, list, static_cast<lua_Integer>(lua_rawlen(L, list) + 1));
    lua_pop(L, 2);
  }
  lua_pop(L, 1);
  lua_setfield(L, state, "vars");
}

// Rebuilds every category and shows the selected one.
void refresh_variables(lua_State* L, int state) {
  // The rows are rebuilt from the live globals on each call, so a category tap shows current
  // values as well as Refresh does.
  build_variable_rows(L, state);
  push_adapter(L, state, "variable_lv");
  int a = lua_gettop(L);
  call_method(L, a, "clear", 0, 0);
  lua_getfield(L, state, "vars");
  lua_getfield(L, state, "category");
  // Replaces the category name on the stack with vars[category]. Before the first choice the name
  // is nil; indexing with nil yields nil, and the list just stays empty.
  lua_gettable(L, -2);
  if (lua_istable(L, -1)) {
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      call_method(L, a, "add", 1, 0);
    }
  }
  lua_pop(L, 2);
  call_method(L, a, "notifyDataSetChanged", 0, 0);
  lua_pop(L, 1);
}

// Category button: upvalue 2 its name.
int on_category(lua_State* L) {
  // Index 1 holds the clicked button, which mark_buttons compares with the bar's children. The
  // category is stored before refresh_variables, which reads it from the state.
  int state = S(L);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_setfield(L, state, "category");
  static const char* const bars[] = {"variables_choose"};
  mark_buttons(L, state, bars, 1, 1);
  refresh_variables(L, state);
  return 0;
}

// ---- Logcat

const Filter* find_filter(std::string_view name) {
  // Both tables form one name space, as state.filter keeps only the name; a name used in both
  // would always resolve to the first table.
  for (const Filter& f : kFiltersA)
    if (name == f.name) return &f;
  for (const Filter& f : kFiltersB)
    if (name == f.name) return &f;
  return nullptr;
}

// The callback of the log-reading task, with the output as argument 1. That string stays at index
// 1 throughout, so the record views cut from it remain valid in the loop. Clearing first makes a
// new read replace the old rows.
int on_log_read(lua_State* L) {
  int state = S(L);
  std::string_view text = luax::to_view(L, 1);
  push_adapter(L, state, "logcat_lv");
  int a = lua_gettop(L);
  call_method(L, a, "clear", 0, 0);
  // Log rows name their text only: the log list's row layout is blue already, which keeps
  // a long log to one small table per record.
  auto* adapter = dynamic_cast<platform::BaseAdapter*>(bridge::lua::to_object(L, a).get());
  if (adapter == nullptr) return luaL_error(L, "the log list has no layout adapter");
  // Records are added to the adapter directly and announced once after the loop, so the list
  // redraws once, not per record.
  for (std::string_view rec : logrecord::split_records(text)) {
    lua_createtable(L, 0, 1);
    luax::push(L, rec);
    lua_setfield(L, -2, "tv");
    adapter->add(bridge::lua::to_java_any(L, -1));
    lua_pop(L, 1);
  }
  call_method(L, a, "notifyDataSetChanged", 0, 0);
  return 0;
}

// Starts the read and returns at once; on_log_read fills the list when the task has finished.
void read_log_task(lua_State* L, int state) {
  lua_getfield(L, state, "filter");
  // The result points into the static filter tables, so it outlives the pop of the name. It is
  // null for an unknown name, which the argument below allows for.
  const Filter* f = find_filter(luax::to_view(L, -1));
  lua_pop(L, 1);
  lua_getglobal(L, "task");
  lua_pushstring(L, kReadLogTask);
  lua_pushstring(L, f ? f->argument : "");
  push_closure(L, state, on_log_read);
  lua_call(L, 3, 0);
}

// Runs after the clearing task: the rows go first, then a new read shows whatever has been logged
// since, under the filter still selected.
int on_log_cleared(lua_State* L) {
  clear_list(L, S(L), "logcat_lv");
  read_log_task(L, S(L));
  return 0;
}

// Filter button: upvalue 2 its name.
int on_filter(lua_State* L) {
  int state = S(L);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_setfield(L, state, "filter");
  // Both bars are one choice: picking "Error" in the second must unmark "Lua" in the first.
  static const char* const bars[] = {"logcat_choose_a", "logcat_choose_b"};
  mark_buttons(L, state, bars, 2, 1);
  read_log_task(L, state);
  return 0;
}

// ---- Buttons

int on_card(lua_State* L) {
  // The card and the panel take turns: this hides one and shows the other, and on_hide does the
  // reverse.
  int state = S(L);
  push_id(L, state, "card");
  set_visibility(L, kGone);
  lua_getfield(L, state, "panel");
  int panel = lua_gettop(L);
  // The panel joins the decor view only on the first tap. Android throws when a view that already
  // has a parent is added again, so the flag must be set along with the addView.
  if (lua_getfield(L, state, "attached") == LUA_TNIL) {
    lua_getfield(L, state, "decor");
    lua_pushvalue(L, panel);
    call_method(L, lua_gettop(L) - 1, "addView", 1, 0);
    lua_pushboolean(L, 1);
    lua_setfield(L, state, "attached");
  }
  // Needed from the second opening on, because on_hide leaves the panel gone.
  lua_pushinteger(L, kVisible);
  call_method(L, panel, "setVisibility", 1, 0);
  return 0;
}

// The panel stays attached and is merely gone, so its rows, selected tab and typed text are there
// at the next opening.
int on_hide(lua_State* L) {
  int state = S(L);
  lua_getfield(L, state, "panel");
  set_visibility(L, kGone);
  push_id(L, state, "card");
  set_visibility(L, kVisible);
  return 0;
}

// What Refresh does depends on the page: the Console is emptied, Variables are read anew, and
// Logcat is cleared in a task whose callback updates the list.
int on_refresh(lua_State* L) {
  int state = S(L);
  push_id(L, state, "page");
  call_method(L, lua_gettop(L), "getCurrentItem", 0, 1);
  switch (lua_tointeger(L, -1)) {
    case 0: clear_list(L, state, "print_lv"); break;
    case 1: refresh_variables(L, state); break;
    case 2:
      lua_getglobal(L, "task");
      lua_pushstring(L, kClearLogTask);
      push_closure(L, state, on_log_cleared);
      lua_call(L, 2, 0);
      break;
    default: break;  // Application: nothing
  }
  return 0;
}

// Adds the row at once, unlike print, whose rows wait in the queue. Running print(1) therefore
// shows "< print(1)" first and "> 1" after it.
void console_row(lua_State* L, int state, std::string_view text, lua_Integer color) {
  add_row(L, state, "print_lv", text, color);
}

int on_run(lua_State* L) {
  int state = S(L);
  lua_getfield(L, state, "input");
  call_method(L, lua_gettop(L), "getText", 0, 1);
  std::string text = luaL_tolstring(L, -1, nullptr);
  // The text has been copied into the std::string, so the stack can be emptied; only the chunk's
  // results will lie above base later.
  lua_settop(L, 0);
  console_row(L, state, "< " + text, kBlue);
  int base = lua_gettop(L);
  // The "=" makes messages begin with "console:" and the line number. Mode "t" accepts source text
  // only, no precompiled chunk.
  int st = host::load_chunk(L, text, "=console", "t");
  // Runs only a chunk that loaded. A syntax error and a runtime error both leave their message on
  // top, so one branch reports either, and neither escapes from the click handler.
  if (st == LUA_OK) st = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (st != LUA_OK) {
    console_row(L, state, std::string("error：") + luaL_tolstring(L, -1, nullptr), kRed);
    return 0;
  }
  int nres = lua_gettop(L) - base;
  if (nres > 0) {
    // Results are shown through the global print: for "return 1, 2" nres is 2, print is moved
    // below both values and the row reads "> 1,2". A chunk without results prints nothing more.
    lua_getglobal(L, "print");
    lua_insert(L, base + 1);
    lua_call(L, nres, 0);
  }
  return 0;
}

// The global is read at the time of the tap, not kept from loading.
int on_recreate(lua_State* L) {
  lua_getglobal(L, "activity");
  call_method(L, lua_gettop(L), "recreate", 0, 0);
  return 0;
}

// Ends this activity only; finish does not itself stop the process.
int on_close(lua_State* L) {
  lua_getglobal(L, "activity");
  call_method(L, lua_gettop(L), "finish", 0, 0);
  return 0;
}

// Long press on a row: copies its text, toasts and prints "已复制".
int on_row_long_click(lua_State* L) {
  // The arguments are those of Android's item listener: 1 the list, 2 the row view, 3 the
  // position.
  lua_pushvalue(L, 3);
  call_method(L, 1, "getItemAtPosition", 1, 1);
  lua_getfield(L, -1, "tv");
  lua_getfield(L, -1, "text");
  std::string text = luaL_tolstring(L, -1, nullptr);
  lua_getglobal(L, "activity");
  copy_to_clipboard(L, lua_gettop(L), text, "已复制");
  lua_getglobal(L, "print");
  lua_pushstring(L, "已复制");
  lua_call(L, 1, 0);
  // True marks the long press as handled, so no ordinary item click follows it.
  lua_pushboolean(L, 1);
  return 1;
}

// ---- Tabs

void mark_tabs(lua_State* L, int state, lua_Integer selected) {
  // A tab's background is part of its row data, so the strip is refilled on each change. With
  // selected = 2 Logcat is white and the other three are grey.
  push_adapter(L, state, "parentChoose");
  int a = lua_gettop(L);
  call_method(L, a, "clear", 0, 0);
  for (lua_Integer i = 0; i < static_cast<lua_Integer>(std::size(kTabs)); ++i) {
    lua_createtable(L, 0, 2);
    lua_createtable(L, 0, 2);
    lua_pushstring(L, kTabs[i]);
    lua_setfield(L, -2, "text");
    lua_pushinteger(L, i == selected ? kWhite : kGrey);
    lua_setfield(L, -2, "backgroundColor");
    lua_setfield(L, -2, "tv");
    lua_createtable(L, 0, 1);
    // The line stands at the left edge of a tab, so hiding the first one leaves lines between tabs
    // only.
    lua_pushinteger(L, i == 0 ? kGone : kVisible);
    lua_setfield(L, -2, "visibility");
    lua_setfield(L, -2, "line");
    call_method(L, a, "add", 1, 0);
  }
  call_method(L, a, "notifyDataSetChanged", 0, 0);
  lua_pop(L, 1);
}

// Only moves the pager. The marking follows in on_page_selected, so a tap and a swipe take the
// same path.
int on_tab_click(lua_State* L) {
  push_id(L, S(L), "page");
  lua_pushvalue(L, 3);
  call_method(L, lua_gettop(L) - 1, "setCurrentItem", 1, 0);
  return 0;
}

// Receives the zero-based page number as argument 1. The strip is refilled before setSelection, as
// the position must refer to the new rows.
int on_page_selected(lua_State* L) {
  int state = S(L);
  lua_Integer pos = luaL_checkinteger(L, 1);
  mark_tabs(L, state, pos);
  push_id(L, state, "parentChoose");
  lua_pushinteger(L, pos);
  call_method(L, lua_gettop(L) - 1, "setSelection", 1, 0);
  return 0;
}

// ---- Building

// Sets view.<event> = closure(state, extra upvalue at top when extra).
void set_listener(lua_State* L, int state, int view, const char* event, lua_CFunction f, int extra = 0) {
  // view must be an absolute index: push_closure changes the height of the stack before the field
  // is set. The extra values are consumed.
  push_closure(L, state, f, extra);
  lua_setfield(L, view, event);
}

// Needs the page layouts loaded, because the list comes from the id table. Afterwards push_adapter
// works for this list.
void make_list_adapter(lua_State* L, int state, const char* list) {
  push_id(L, state, list);
  int lv = lua_gettop(L);
  push_class(L, "com.vintra.LayoutAdapter");
  lua_getglobal(L, "activity");
  push_layout(L, row_layout());
  lua_call(L, 2, 1);
  call_method(L, lv, "setAdapter", 1, 0);
  set_listener(L, state, lv, "onItemLongClick", on_row_long_click);
  lua_pop(L, 1);
}

// Has no id, so nothing enters the id table; mark_buttons finds these buttons as children of their
// bar.
Node button(const char* text) {
  return {"android.widget.Button", {{"text", text}, {"textColor", "#ff000000"}, {"layout_width", "wrap"},
                                    {"backgroundColor", "#00000000"}}, {}};
}

// Each name is both the label and upvalue 2 of the handler, so it must be a value the handler can
// store: "table" for on_category, "Warning" for on_filter.
void add_buttons(lua_State* L, int state, const char* bar, const char* const* names, size_t n, lua_CFunction f) {
  push_id(L, state, bar);
  int b = lua_gettop(L);
  for (size_t i = 0; i < n; ++i) {
    load_layout(L, state, button(names[i]));
    int v = lua_gettop(L);
    lua_pushstring(L, names[i]);
    // Consumes the name and leaves the new button on top, where addView takes it as its argument.
    set_listener(L, state, v, "onClick", f, 1);
    call_method(L, b, "addView", 1, 0);
  }
  lua_pop(L, 1);
}

// Runs after build_panel, which creates the pager "page", and before add_buttons, which fills the
// empty bars defined here.
void build_pages(lua_State* L, int state) {
  static const Node console{"android.widget.LinearLayout", {{"orientation", "vertical"}},
      {{"android.widget.ListView", {{"id", "print_lv"}, {"layout_width", "fill"}, {"layout_height", "0dp"},
                                    {"layout_weight", "1"}}, {}},
       {"android.widget.LinearLayout", {{"layout_width", "fill"}},
        {{"android.widget.EditText", {{"id", "input"}, {"layout_width", "0dp"}, {"layout_weight", "1"},
                                      {"hint", "print(...)"}}, {}},
         {"android.widget.Button", {{"id", "run"}, {"text", "Run"}}, {}}}}}};
  static const Node variables{"android.widget.LinearLayout", {{"orientation", "vertical"}},
      {{"android.widget.LinearLayout", {{"id", "variables_choose"}, {"layout_width", "fill"}}, {}},
       {"android.widget.ListView", {{"id", "variable_lv"}, {"layout_width", "fill"}, {"layout_height", "fill"}}, {}}}};
  static const Node logcat{"android.widget.LinearLayout", {{"orientation", "vertical"}},
      {{"android.widget.LinearLayout", {{"id", "logcat_choose_a"}, {"layout_width", "fill"}}, {}},
       {"android.widget.LinearLayout", {{"id", "logcat_choose_b"}, {"layout_width", "fill"}}, {}},
       {"android.widget.ListView", {{"id", "logcat_lv"}, {"layout_width", "fill"}, {"layout_height", "fill"}}, {}}}};
  static const Node application{"android.widget.LinearLayout", {{"orientation", "vertical"}},
      {{"android.widget.Button", {{"id", "recreate"}, {"text", "重构当前activity"}, {"layout_width", "fill"}}, {}},
       {"android.widget.Button", {{"id", "close"}, {"text", "关闭当前activity"}, {"layout_width", "fill"}}, {}}}};
  push_class(L, "java.util.ArrayList");
  lua_call(L, 0, 1);
  int pages = lua_gettop(L);
  // This order fixes the page numbers and must match kTabs. ArrayList.add returns a boolean, which
  // is popped in each round.
  for (const Node* n : {&console, &variables, &logcat, &application}) {
    load_layout(L, state, *n);
    call_method(L, pages, "add", 1, 1);
    lua_pop(L, 1);
  }
  push_id(L, state, "page");
  int pager = lua_gettop(L);
  push_class(L, "dev.aruzivadu.core.ui.adapter.BasePagerAdapter");
  lua_pushvalue(L, pages);
  lua_call(L, 1, 1);
  call_method(L, pager, "setAdapter", 1, 0);
  // The interface has three methods; the two scroll events are named as well, and only
  // onPageSelected has a handler.
  push_listener(L, "androidx.viewpager.widget.ViewPager$OnPageChangeListener", state, "onPageSelected",
                on_page_selected, {"onPageScrolled", "onPageScrollStateChanged"});
  call_method(L, pager, "addOnPageChangeListener", 1, 0);
  lua_pop(L, 2);

  for (const char* l : {"print_lv", "variable_lv", "logcat_lv"}) make_list_adapter(L, state, l);
  // Copied out of the id table, because on_run reads the field state.input.
  push_id(L, state, "input");
  lua_setfield(L, state, "input");
  for (auto [id, f] : {std::pair<const char*, lua_CFunction>{"run", on_run}, {"recreate", on_recreate}, {"close", on_close}}) {
    push_id(L, state, id);
    set_listener(L, state, lua_gettop(L), "onClick", f);
    lua_pop(L, 1);
  }
}

// The tab strip's class comes through the dex loader from the console's folder in the app's
// external files folder "modules" (the simulated device carries that file itself).
void load_strip_class(lua_State* L) {
  // Must run before the panel's layout is loaded, since that layout names the class and the
  // platform has none of that name. The guard drops the intermediate values on return.
  luax::StackGuard guard(L);
  lua_getglobal(L, "activity");
  int act = lua_gettop(L);
  lua_pushliteral(L, "modules");
  call_method(L, act, "getExternalFilesDir", 1, 1);
  call_method(L, lua_gettop(L), "getPath", 0, 1);
  std::string path = std::string(luax::to_view(L, -1)) + "/simple_debug_helper/HorizontalListView.dex";
  call_method(L, act, "getDexLoader", 0, 1);
  luax::push(L, path);
  call_method(L, lua_gettop(L) - 1, "loadDex", 1, 1);
  lua_pushliteral(L, "android.widget.HorizontalListView");
  call_method(L, lua_gettop(L) - 1, "loadClass", 1, 0);
}

// The panel is built and stored but not attached; on_card does that. Its ids "page" and
// "parentChoose" must exist before build_pages and the tab handlers use them.
void build_panel(lua_State* L, int state) {
  load_strip_class(L);
  static const Node panel{"android.widget.LinearLayout",
      {{"orientation", "vertical"}, {"layout_width", "fill"}, {"layout_height", "80%h"},
       {"layout_gravity", "bottom"}, {"backgroundColor", "#ffffffff"}},
      {{"android.widget.HorizontalListView", {{"id", "parentChoose"}, {"layout_width", "fill"},
                                              {"layout_height", "32dp"}}, {}},
       {"androidx.viewpager.widget.ViewPager", {{"id", "page"}, {"layout_width", "fill"}, {"layout_height", "0dp"},
                                                {"layout_weight", "1"}}, {}},
       {"android.widget.LinearLayout", {{"layout_width", "fill"}, {"layout_height", "36dp"}},
        {{"android.widget.Button", {{"id", "refresh"}, {"text", "Refresh"}, {"layout_width", "0dp"},
                                    {"layout_weight", "1"}}, {}},
         {"android.widget.Button", {{"id", "hide"}, {"text", "Hide"}, {"layout_width", "0dp"},
                                    {"layout_weight", "1"}}, {}}}}}};
  load_layout(L, state, panel);
  lua_setfield(L, state, "panel");
  for (auto [id, f] : {std::pair<const char*, lua_CFunction>{"refresh", on_refresh}, {"hide", on_hide}}) {
    push_id(L, state, id);
    set_listener(L, state, lua_gettop(L), "onClick", f);
    lua_pop(L, 1);
  }
  push_id(L, state, "parentChoose");
  int strip = lua_gettop(L);
  push_class(L, "com.vintra.LayoutAdapter");
  lua_getglobal(L, "activity");
  push_layout(L, tab_layout());
  lua_call(L, 2, 1);
  call_method(L, strip, "setAdapter", 1, 0);
  set_listener(L, state, strip, "onItemClick", on_tab_click);
  lua_pop(L, 1);
  // The pager starts on page 0 without a selection event having marked it, so the first tab is
  // marked by hand.
  mark_tabs(L, state, 0);
}

// Unlike the panel, the card is attached right away, as it is the way to open the console.
void build_card(lua_State* L, int state) {
  static const Node card{"androidx.cardview.widget.CardView",
      {{"id", "card"}, {"layout_width", "82dp"}, {"layout_height", "28dp"}, {"radius", "4dp"},
       {"backgroundColor", "#ff2196f3"}, {"layout_gravity", "right|top"}, {"layout_marginRight", "20dp"},
       {"layout_marginTop", "13%h"}},
      {{"android.widget.TextView", {{"id", "cardOnClick"}, {"text", "Console"}, {"textColor", "#ffffffff"},
                                    {"gravity", "center"}, {"layout_width", "fill"}, {"layout_height", "fill"}}, {}}}};
  load_layout(L, state, card);
  lua_getfield(L, state, "decor");
  // Moves the decor view below the card, giving the order object, argument that call_method
  // expects.
  lua_insert(L, -2);
  call_method(L, lua_gettop(L) - 1, "addView", 1, 0);
  lua_pop(L, 1);
  push_id(L, state, "cardOnClick");
  // The listener sits on the inner text view, which fills the card and so receives the taps.
  set_listener(L, state, lua_gettop(L), "onClick", on_card);
  lua_pop(L, 1);
}

// "System Info: <model>，Android <release>(SDK <sdk>)，<label> <version>，by pelmo"
std::string system_info(lua_State* L) {
  // Each value is copied into a std::string before the guard drops the stack. luaL_tolstring gives
  // text for any value, so a missing version name reads "nil" and cannot become a null pointer.
  luax::StackGuard guard(L);
  push_class(L, "android.os.Build");
  lua_getfield(L, -1, "MODEL");
  std::string model = luaL_tolstring(L, -1, nullptr);
  push_class(L, "android.os.Build$VERSION");
  lua_getfield(L, -1, "RELEASE");
  std::string release = luaL_tolstring(L, -1, nullptr);
  // Three pushes lie above the VERSION class: the RELEASE value, its text form and the class
  // itself at -3.
  lua_getfield(L, -3, "SDK");
  std::string sdk = luaL_tolstring(L, -1, nullptr);
  lua_getglobal(L, "activity");
  int act = lua_gettop(L);
  call_method(L, act, "getPackageManager", 0, 1);
  int pm = lua_gettop(L);
  call_method(L, act, "getPackageName", 0, 1);
  lua_pushinteger(L, 0);
  call_method(L, pm, "getPackageInfo", 2, 1);
  int info = lua_gettop(L);
  lua_getfield(L, info, "applicationInfo");
  lua_pushvalue(L, pm);
  call_method(L, lua_gettop(L) - 1, "loadLabel", 1, 1);
  std::string label = luaL_tolstring(L, -1, nullptr);
  lua_getfield(L, info, "versionName");
  std::string version = luaL_tolstring(L, -1, nullptr);
  return "System Info: " + model + "，Android " + release + "(SDK " + sdk + ")，" + label + " " + version + "，by pelmo";
}

// Returns early, with print, error and table unchanged, when there is no activity or the package
// is not the host's. Otherwise the steps depend on each other: state, replaced globals, card,
// panel, pages, buttons, first selections.
int luaopen_debug_console(lua_State* L) {
  lua_getglobal(L, "activity");
  if (lua_isnil(L, -1)) return 0;
  call_method(L, lua_gettop(L), "getPackageName", 0, 1);
  if (luax::to_view(L, -1) != kHostPackage) return 0;
  // Makes the state table index 1, an absolute index that holds through all the building below.
  lua_settop(L, 0);

  lua_createtable(L, 0, 16);
  int state = lua_gettop(L);
  lua_newtable(L);
  lua_setfield(L, state, "ids");
  lua_pushliteral(L, "Lua");
  lua_setfield(L, state, "filter");
  lua_getglobal(L, "activity");
  call_method(L, lua_gettop(L), "getWindow", 0, 1);
  call_method(L, lua_gettop(L), "getDecorView", 0, 1);
  lua_setfield(L, state, "decor");
  lua_pop(L, 2);

  // The originals must be saved before the globals are replaced; otherwise console_print and
  // console_error would find themselves in the state table.
  lua_getglobal(L, "print");
  lua_setfield(L, state, "print");
  lua_getglobal(L, "error");
  lua_setfield(L, state, "error");
  push_closure(L, state, console_print);
  lua_setglobal(L, "print");
  push_closure(L, state, console_error);
  lua_setglobal(L, "error");
  lua_getglobal(L, "table");
  lua_pushcfunction(L, table_map);
  lua_setfield(L, -2, "map");
  lua_pop(L, 1);

  // build_pages needs the pager from build_panel, and add_buttons needs the bars from build_pages,
  // so this order is fixed.
  build_card(L, state);
  build_panel(L, state);
  build_pages(L, state);
  add_buttons(L, state, "variables_choose", kCategories, std::size(kCategories), on_category);
  const char* a[std::size(kFiltersA)];
  const char* b[std::size(kFiltersB)];
  // Only the name pointers are copied; they refer to literals, so the buttons' handlers and labels
  // do not depend on these local arrays.
  for (size_t i = 0; i < std::size(kFiltersA); ++i) a[i] = kFiltersA[i].name;
  for (size_t i = 0; i < std::size(kFiltersB); ++i) b[i] = kFiltersB[i].name;
  add_buttons(L, state, "logcat_choose_a", a, std::size(a), on_filter);
  add_buttons(L, state, "logcat_choose_b", b, std::size(b), on_filter);

  // The first category ("string") selected; the system-info row; the Lua filter read once.
  for (auto [bar, pos] : {std::pair<const char*, int>{"variables_choose", 0}, {"logcat_choose_a", 1}}) {
    push_id(L, state, bar);
    lua_pushinteger(L, pos);
    call_method(L, lua_gettop(L) - 1, "getChildAt", 1, 1);
    call_method(L, lua_gettop(L), "performClick", 0, 0);
    lua_pop(L, 2);
    // Added directly, not posted, and only in the round for the Variables bar, so it appears once.
    if (pos == 0) add_row(L, state, "print_lv", system_info(L), kGreen);
  }
  // Drops leftovers above the state table so that it is on top, where lua_setfield takes it.
  lua_settop(L, state);
  lua_setfield(L, LUA_REGISTRYINDEX, "korvane.debug_console");  // kept for tools and tests
  return 0;
}

}  // namespace

KORVANE_MODULE("simple_debug_helper.pelmo", luaopen_debug_console);

}  // namespace korvane::modules::pagetools
