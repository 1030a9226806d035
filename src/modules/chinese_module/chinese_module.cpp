// Module `chinese_module.module`, the Chinese-named page module of page projects (its
// auto-load entry imports it in every page). Loading sets globals for the current page's web
// view and toolbar, page navigation, text files, the clipboard, sharing and mail, and the
// chainable dialog builder `对话框` with the one-time dialog `泡沫对话框`; it returns no table.
//
// A builder table forwards each entry to its current object (the AlertDialog.Builder, then
// the dialog once `显示` or `创建` ran) and returns itself. Entries may be called with a dot
// or a colon. Builder slots live in one list per interpreter; one-time marks live in the
// shared-data store under "ONE-TIME-DIALOG-MARK" as "|" followed by "|N" per dialog shown.
#include <string>
#include <string_view>

#include "engines/archive/file_tree.hpp"
#include "engines/process/piped_command.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

// Turns Lua globals into calls on the page host and on Android classes, with arguments and results
// passing over the Lua stack. Most page functions are thin wrappers that fetch the current web
// view or toolbar afresh on each call, so they follow a change of page. The dialog part keeps
// state between calls: a builder table resolves a name through builder_index, which makes a
// builder_entry closure, and that closure looks up the table's state in the registry to find the
// object to call. One-time dialogs add a mark to that state, and the mark reaches the shared-data
// store when the show call has returned.
constexpr char kMarkKey[] = "ONE-TIME-DIALOG-MARK";
constexpr char kHostPackage[] = "dev.aruzivadu";
constexpr char kBuilderMeta[] = "korvane.chinese_module.builder";
constexpr char kNoopMeta[] = "korvane.chinese_module.noop";
constexpr char kSlotsKey[] = "korvane.chinese_module.slots";    // slot n -> builder, dialog or true
constexpr char kStatesKey[] = "korvane.chinese_module.states";  // builder table -> state (weak keys)

// State fields of a builder table.
constexpr char kCurrent[] = "current";
constexpr char kSlot[] = "slot";
// Set only by 泡沫对话框, for example "|7" for dialog 7. A state without it belongs to a plain 对话框, and
// save_mark then leaves the store alone.
constexpr char kMark[] = "mark";

// ---- page host ----

// Pushes activity.getUiManager().currentPage.
void push_current_page(lua_State* L) {
  call_host(L, "getUiManager", 0);
  lua_getfield(L, -1, "currentPage");
  // Drops the manager from under the page, so the net effect is one pushed value; callers address
  // the page as -1 and rely on that.
  lua_remove(L, -2);
  if (lua_isnil(L, -1)) luaL_error(L, "the page host has no current page");
}

void push_web_view(lua_State* L) {
  push_current_page(L);
  lua_getfield(L, -1, "webView");
  lua_remove(L, -2);
  if (lua_isnil(L, -1)) luaL_error(L, "the current page has no web view");
}

// Calls webView.method with the arguments of the calling function; returns its one result.
int web_call(lua_State* L, const char* method, int nargs) {
  // Fixes the argument count: missing arguments become nil and extra ones are dropped. The web
  // view then goes in at index 1 and the arguments end up on top, where call_method takes them.
  lua_settop(L, nargs);
  push_web_view(L);
  lua_insert(L, 1);
  call_method(L, 1, method, nargs);
  return 1;
}

int c_get_page(lua_State* L) {
  bool current = lua_isnoneornil(L, 1);
  lua_settop(L, 1);
  call_host(L, "getUiManager", 0);
  if (current) {
    // Unlike push_current_page this does not raise when there is no current page; the script
    // simply receives nil.
    lua_getfield(L, -1, "currentPage");
    return 1;
  }
  lua_pushvalue(L, 1);
  call_method(L, -2, "getPage", 1);
  return 1;
}

int c_set_indicator_color(lua_State* L) {
  luaL_checkany(L, 1);
  push_current_page(L);
  lua_getfield(L, -1, "webIndicator");
  lua_pushvalue(L, 1);
  call_method(L, -2, "setColor", 1, 0);
  return 0;
}

int c_get_web_view(lua_State* L) {
  push_web_view(L);
  return 1;
}

int c_open_page(lua_State* L) {
  luaL_checkany(L, 1);
  // A missing or nil second argument is left out of the call altogether, so newActivity is called
  // with one argument instead of an explicit null.
  int n = lua_isnoneornil(L, 2) ? 1 : 2;
  lua_settop(L, n);
  call_host(L, "newActivity", n);
  return 0;
}

int noop(lua_State*) { return 0; }

// Runs script in the current web view: evaluateJavascript, else "javascript:" + script.
void run_script(lua_State* L, std::string_view script, int callback) {
  // The callback parameter is a stack index, with 0 for none. It must be a positive index, because
  // the function and the script are pushed before it is read and a negative one would then point
  // elsewhere.
  int top = lua_gettop(L);
  // The attempt runs inside lua_pcall so that an error from evaluateJavascript leads to the
  // fallback instead of reaching the script. The fallback itself is unprotected, so a page without
  // a web view still raises an error from there.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    push_web_view(S);
    lua_pushvalue(S, 1);
    lua_pushvalue(S, 2);
    call_method(S, -3, "evaluateJavascript", 2, 0);
    return 0;
  });
  luax::push(L, script);
  if (callback != 0) lua_pushvalue(L, callback);
  else lua_pushcfunction(L, noop);
  if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
    // Discards the error message before the second attempt. The loadUrl route has no way to
    // deliver a result, so the callback is not called on this path.
    lua_settop(L, top);
    push_web_view(L);
    luax::push(L, "javascript:" + std::string(script));
    call_method(L, -2, "loadUrl", 1, 0);
  }
  lua_settop(L, top);
}

int c_load_js(lua_State* L) {
  // The view points into the Lua string at index 1, which stays on the stack while run_script
  // works, so the characters remain valid without a copy.
  std::string_view script = luax::check_view(L, 1);
  run_script(L, script, lua_isnoneornil(L, 2) ? 0 : 2);
  return 0;
}

// The comma expression makes the call and then returns 0, which hides the Java result from the
// script. c_url returns the count from web_call instead, because there the result is wanted.
int c_load_url(lua_State* L) { return web_call(L, "loadUrl", 1), 0; }
int c_stop(lua_State* L) { return web_call(L, "stopLoading", 0), 0; }
int c_reload(lua_State* L) { return web_call(L, "reload", 0), 0; }
int c_forward(lua_State* L) { return web_call(L, "goForward", 0), 0; }
int c_back(lua_State* L) { return web_call(L, "goBack", 0), 0; }
int c_find(lua_State* L) { return web_call(L, "findAll", 1), 0; }
int c_clear_history(lua_State* L) { return web_call(L, "clearHistory", 0), 0; }
int c_url(lua_State* L) { return web_call(L, "getUrl", 0); }

int c_to_top(lua_State* L) {
  run_script(L, "scrollTo(0,0)", 0);
  return 0;
}

int c_click(lua_State* L) {
  // Both values are placed in the script as JavaScript source, without added quotes. A literal
  // class name therefore needs its own: "'item'" with index "2" gives
  // getElementsByClassName('item')[2], and an omitted index gives [0].
  std::string expr(luax::check_view(L, 1));
  std::string index = lua_isnoneornil(L, 2) ? "0" : std::string(luax::check_view(L, 2));
  run_script(L,
             "var element=document.getElementsByClassName(" + expr + ")[" + index + "];" +
                 "if(typeof(element.onclick)=='undefined'){element.click()}else{element.onclick()}",
             0);
  return 0;
}

int c_user_agent(lua_State* L) {
  // web_call leaves the settings object on top of the stack, and the next call uses it as its
  // receiver.
  web_call(L, "getSettings", 0);
  call_method(L, -1, "getUserAgentString", 0);
  return 1;
}

void set_toolbar_text(lua_State* L, const char* field) {
  // Refuses a call with no argument but lets an explicit nil through to setText.
  luaL_checkany(L, 1);
  call_host(L, "getUiManager", 0);
  lua_getfield(L, -1, "toolbar");
  lua_getfield(L, -1, field);
  lua_pushvalue(L, 1);
  call_method(L, -2, "setText", 1, 0);
}

int c_set_title(lua_State* L) { return set_toolbar_text(L, "titleText"), 0; }
int c_set_subtitle(lua_State* L) { return set_toolbar_text(L, "subtitleText"), 0; }

int c_finish(lua_State* L) {
  call_host(L, "finish", 0);
  return 0;
}

// 退出程序: inside the development environment's own app only the page ends; elsewhere the
// process ends through the global System (which the exit guard may have replaced).
int c_exit_app(lua_State* L) {
  call_host(L, "getPackageName", 0);
  if (lua_type(L, -1) == LUA_TSTRING && luax::to_view(L, -1) == kHostPackage) return c_finish(L);
  if (lua_getglobal(L, "System") == LUA_TNIL) {
    lua_pop(L, 1);
    bridge::lua::push_class(L, bridge::lua::bind_class(L, "java.lang.System"));
  }
  lua_getfield(L, -1, "exit");
  lua_pushinteger(L, 0);
  lua_call(L, 1, 0);
  return 0;
}

// The whole text is one argument of sh -c, so the shell itself interprets pipes, quotes and
// variables. Neither output nor exit status is handed back to the script.
int c_shell(lua_State* L) {
  std::string command(luax::check_view(L, 1));
  process::PipedResult result;
  (void)process::run_piped("sh", {"-c", command}, "", &result);
  return 0;
}

// ---- files, clipboard, sharing ----

int c_install_apk(lua_State* L) {
  std::string path(luax::check_view(L, 1));
  // push_action_intent gives the stack index of the intent. The steps below address it by that
  // fixed index while other values come and go above it.
  int intent = push_action_intent(L, "ACTION_VIEW");
  lua_pushliteral(L, "android.intent.category.DEFAULT");
  call_method(L, intent, "addCategory", 1, 0);
  // Android needs this flag when an activity is started from a context that is not itself an
  // activity.
  push_static(L, "android.content.Intent", "FLAG_ACTIVITY_NEW_TASK");
  call_method(L, intent, "addFlags", 1, 0);
  push_static(L, "android.os.Build$VERSION", "SDK_INT");
  bool provider = lua_tointeger(L, -1) >= 24;
  lua_pop(L, 1);
  luax::push(L, path);
  construct(L, "java.io.File", 1);
  int file = lua_gettop(L);
  if (provider) {
    push_host_context(L);
    call_host(L, "getPackageName", 0);
    // Builds the provider authority from the package name, so package a.b gives
    // "a.b.FileProvider". It must equal the authority declared in the app's manifest, or
    // getUriForFile throws.
    lua_pushliteral(L, ".FileProvider");
    lua_concat(L, 2);
    lua_pushvalue(L, file);
    call_static(L, "androidx.core.content.FileProvider", "getUriForFile", 3);
    // A content URI is readable by the receiving app only with a grant; without this flag the
    // installer could not open the file.
    push_static(L, "android.content.Intent", "FLAG_GRANT_READ_URI_PERMISSION");
    call_method(L, intent, "addFlags", 1, 0);
  } else {
    lua_pushvalue(L, file);
    call_static(L, "android.net.Uri", "fromFile", 1);
  }
  // In both branches the URI is now on top, so pushing the type completes the argument pair. They
  // are set in one call because Intent's setData and setType each clear what the other has set.
  lua_pushliteral(L, "application/vnd.android.package-archive");
  call_method(L, intent, "setDataAndType", 2, 0);
  lua_pushvalue(L, intent);
  start_intent(L);
  return 0;
}

int view_uri(lua_State* L, const std::string& uri) {
  push_uri_intent(L, "ACTION_VIEW", uri);
  start_intent(L);
  return 0;
}

std::string text_arg(lua_State* L, int arg) { return luax::to_text(L, arg); }

int c_contact_qq(lua_State* L) {
  return view_uri(L, "mqqwpa://im/chat?chat_type=wpa&uin=" + text_arg(L, 1));
}

int c_join_qq_group(lua_State* L) {
  return view_uri(L, "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=" + text_arg(L, 1) +
                         "&card_type=group&source=qrcode");
}

int c_write_text(lua_State* L) {
  Status s = archive::write_file(std::string(luax::check_view(L, 1)), text_arg(L, 2));
  if (!s.ok()) return luaL_error(L, "%s", s.message().c_str());
  return 0;
}

int c_read_text(lua_State* L) {
  std::string content;
  Status s = archive::read_file(std::string(luax::check_view(L, 1)), &content);
  // A file that does not exist gives no value, which a script sees as nil, while other read
  // failures raise an error. Scripts can so test for a first run without catching errors.
  if (s.kind() == Status::Kind::kNotFound) return 0;
  if (!s.ok()) return luaL_error(L, "%s", s.message().c_str());
  luax::push(L, content);
  return 1;
}

int c_share_text(lua_State* L) {
  luaL_checkany(L, 1);
  push_host_context(L);
  call_static(L, "androidx.core.app.ShareCompat$IntentBuilder", "from", 1);
  int b = lua_gettop(L);
  lua_pushvalue(L, 1);
  call_method(L, b, "setText", 1, 0);
  lua_pushliteral(L, "text/plain");
  call_method(L, b, "setType", 1, 0);
  call_method(L, b, "startChooser", 0, 0);
  return 0;
}

int c_share_link(lua_State* L) {
  // Clears the script's arguments so that the URL can be placed at index 1, where c_share_text
  // expects its text.
  lua_settop(L, 0);
  web_call(L, "getUrl", 0);
  lua_replace(L, 1);
  lua_settop(L, 1);
  return c_share_text(L);
}

void push_clipboard(lua_State* L) {
  push_static(L, "android.content.Context", "CLIPBOARD_SERVICE");
  call_host(L, "getSystemService", 1);
}

int c_get_clipboard(lua_State* L) {
  push_clipboard(L);
  call_method(L, -1, "getText", 0);
  // getText returns a Java CharSequence, so it is turned into a Lua string here. Nil is kept as
  // nil, since luaL_tolstring would make it the text "nil".
  if (!lua_isnil(L, -1)) luaL_tolstring(L, -1, nullptr);
  return 1;
}

int c_copy_text(lua_State* L) {
  luaL_checkany(L, 1);
  push_clipboard(L);
  lua_pushvalue(L, 1);
  call_method(L, -2, "setText", 1, 0);
  return 0;
}

int c_send_mail(lua_State* L) {
  // Pads missing arguments with nil so that address, subject and text are at 1, 2 and 3 and the
  // intent lands above them.
  lua_settop(L, 3);
  int intent = push_action_intent(L, "ACTION_SEND");
  lua_pushliteral(L, "message/rfc822");
  call_method(L, intent, "setType", 1, 0);
  push_static(L, "android.content.Intent", "EXTRA_EMAIL");
  // EXTRA_EMAIL is defined as a string array, not a single string. Calling the String class with a
  // one-element table builds that array.
  bridge::lua::push_class(L, bridge::lua::bind_class(L, "java.lang.String"));
  lua_createtable(L, 1, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  lua_call(L, 1, 1);  // String{address}
  call_method(L, intent, "putExtra", 2, 0);
  const char* extras[] = {"EXTRA_SUBJECT", "EXTRA_TEXT"};
  for (int i = 0; i < 2; ++i) {
    push_static(L, "android.content.Intent", extras[i]);
    // Pairs the extras with the arguments: i = 0 sends argument 2 as the subject, i = 1 sends
    // argument 3 as the body.
    lua_pushvalue(L, 2 + i);
    call_method(L, intent, "putExtra", 2, 0);
  }
  lua_pushvalue(L, intent);
  lua_pushliteral(L, "Choice");
  call_static(L, "android.content.Intent", "createChooser", 2);
  start_intent(L);
  return 0;
}

// ---- the dialog builder ----

enum class Kind { kForward, kButton, kSwitch, kClose };

// Ties a script name to a Java method and to what builder_entry does around the call. kForward
// only calls, kButton supplies a missing listener, kSwitch makes the call's result the current
// object, and kClose removes the current object.
struct Entry {
  const char* name;
  const char* method;
  Kind kind;
};

// One row per entry of a builder table; a name not listed forwards to the method of that name.
const Entry kEntries[] = {
    {"设置标题", "setTitle", Kind::kForward},
    {"设置消息", "setMessage", Kind::kForward},
    {"设置积极按钮", "setPositiveButton", Kind::kButton},
    {"设置消极按钮", "setNegativeButton", Kind::kButton},
    {"设置中立按钮", "setNeutralButton", Kind::kButton},
    {"显示", "show", Kind::kSwitch},
    {"创建", "create", Kind::kSwitch},
    {"取消", "cancel", Kind::kForward},
    {"关闭", "dismiss", Kind::kClose},
    {"dismiss", "dismiss", Kind::kClose},
    {"隐藏", "hide", Kind::kForward},
    {"设置按钮", "setButton", Kind::kForward},
    {"设置按钮1", "setButton", Kind::kForward},
    {"设置按钮2", "setButton", Kind::kForward},
    {"设置按钮3", "setButton", Kind::kForward},
    {"设置视图", "setView", Kind::kForward},
    {"设置图标", "setIcon", Kind::kForward},
    {"设置是否可以取消", "setCancelable", Kind::kForward},
    {"设置项目", "setItems", Kind::kForward},
    {"设置多选项目", "setMultiChoiceItems", Kind::kForward},
    {"设置取消监听器", "setOnCancelListener", Kind::kForward},
    {"设置关闭监听器", "setOnDismissListener", Kind::kForward},
    {"设置按键监听器", "setOnKeyListener", Kind::kForward},
    {"设置项目选择监听器", "setOnItemSelectedListener", Kind::kForward},
    {"启用测量时设置回收", "setRecycleOnMeasureEnabled", Kind::kForward},
    {"设置简单选择项目", "setSingleChoiceItems", Kind::kForward},
    {"设置自定义标题", "setCustomTitle", Kind::kForward},
    {"设置适配器", "setAdapter", Kind::kForward},
    {"设置光标", "setCursor", Kind::kForward},
    {"设置图标属性", "setIconAttribute", Kind::kForward},
    {"设置背景强制反向", "setInverseBackgroundForced", Kind::kForward},
    {"获得按钮", "getButton", Kind::kForward},
    {"获得列表视图", "getListView", Kind::kForward},
    {"当键按下时", "onKeyDown", Kind::kForward},
    {"当键抬起时", "onKeyUp", Kind::kForward},
    {"添加内容视图", "addContentView", Kind::kForward},
    {"设置内容视图", "setContentView", Kind::kForward},
    {"关闭选项菜单", "closeOptionsMenu", Kind::kForward},
    {"是否正在显示", "isShowing", Kind::kForward},
    {"获得窗口", "getWindow", Kind::kForward},
    {"设置能否在点击外部后取消", "setCanceledOnTouchOutside", Kind::kForward},
    {"设置取消消息", "setCancelMessage", Kind::kForward},
};

const Entry* find_entry(std::string_view name) {
  // A linear scan is enough because builder_index stores the entry it makes, so a name is searched
  // once per builder table.
  for (const Entry& e : kEntries)
    if (name == e.name) return &e;
  return nullptr;
}

// Pushes the registry table under key, made on first use (weak keys when weak).
void push_registry_table(lua_State* L, const char* key, bool weak) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  if (weak) {
    // With weak keys a state disappears once the script drops its builder table. The state must
    // therefore not refer back to nothing but its own table's data: it holds the Java object, the
    // slot number and the mark.
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// Pushes the state table of the builder table at idx.
void push_state(lua_State* L, int builder) {
  // The pushes below would shift a relative index such as -1, so it is made absolute first.
  // lua_absindex leaves an upvalue index, as passed by builder_entry, unchanged.
  builder = lua_absindex(L, builder);
  push_registry_table(L, kStatesKey, true);
  lua_pushvalue(L, builder);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// The slot list holds strong references, so a builder or dialog stays reachable from Lua even
// after the script has dropped the builder table. The stack is left as it was found.
void set_slot(lua_State* L, lua_Integer slot, int value) {
  value = lua_absindex(L, value);
  push_registry_table(L, kSlotsKey, false);
  lua_pushvalue(L, value);
  lua_rawseti(L, -2, slot);
  lua_pop(L, 1);
}

// Appends the state's mark to the mark list as the store holds it now, unless it is there.
void save_mark(lua_State* L, int state) {
  if (lua_getfield(L, state, kMark) != LUA_TSTRING) {
    lua_pop(L, 1);
    return;
  }
  std::string entry(luax::to_view(L, -1));
  lua_pop(L, 1);
  lua_pushstring(L, kMarkKey);
  call_host(L, "getSharedData", 1);
  std::string list = lua_type(L, -1) == LUA_TSTRING ? std::string(luax::to_view(L, -1)) : "|";
  lua_pop(L, 1);
  // The added "|" makes the search match whole numbers only. With the list "||12", the padded form
  // "||12|" contains "|12|" but not "|1|", so dialog 1 does not count as shown.
  std::string padded = list + "|";
  if (padded.find(entry + "|") != std::string::npos) return;
  lua_pushstring(L, kMarkKey);
  // Starting from "|", showing dialog 5 stores "||5", and showing dialog 7 after it stores
  // "||5|7".
  luax::push(L, list + entry);
  call_host(L, "setSharedData", 2);
  lua_pop(L, 1);
}

// An entry of a builder table. Upvalues: builder table, method name, kind.
int builder_entry(lua_State* L) {
  int builder = lua_upvalueindex(1);
  const char* method = lua_tostring(L, lua_upvalueindex(2));
  auto kind = static_cast<Kind>(lua_tointeger(L, lua_upvalueindex(3)));
  // A colon call passes the builder itself as argument 1, so the real arguments start at 2. For
  // one title, d:设置标题(t) has top 2 and first 2, d.设置标题(t) has top 1 and first 1, and both give
  // nargs 1.
  int first = lua_rawequal(L, 1, builder) ? 2 : 1;  // called with a colon
  int nargs = lua_gettop(L) - first + 1;
  // The button setters of AlertDialog.Builder take a text and a listener, so a lone text gets a
  // null listener. This must come before push_state, while the top of the stack is still the last
  // argument.
  if (kind == Kind::kButton && nargs == 1) {
    lua_pushnil(L);
    ++nargs;
  }
  push_state(L, builder);
  int state = lua_gettop(L);
  if (lua_getfield(L, state, kCurrent) == LUA_TNIL)
    return luaL_error(L, "the dialog of this builder was closed; '%s' has no object", method);
  int current = lua_gettop(L);
  // Copies the arguments above the state and the current object, since call_method takes them from
  // the top of the stack.
  for (int i = 0; i < nargs; ++i) lua_pushvalue(L, first + i);
  call_method(L, current, method, nargs);
  lua_getfield(L, state, kSlot);
  lua_Integer slot = lua_tointeger(L, -1);
  lua_pop(L, 1);
  if (kind == Kind::kSwitch) {
    // The call's result is still on top here. On an AlertDialog.Builder, show and create return
    // the dialog, so later entries act on the dialog instead of the builder.
    lua_pushvalue(L, -1);
    lua_setfield(L, state, kCurrent);
    set_slot(L, slot, -1);
  } else if (kind == Kind::kClose) {
    lua_pushnil(L);
    lua_setfield(L, state, kCurrent);
    // Stores true instead of nil, which lets go of the dialog but keeps the slot occupied;
    // push_builder derives new slot numbers from the length of this list.
    lua_pushboolean(L, 1);
    set_slot(L, slot, -1);
    lua_pop(L, 1);
  }
  // Runs after the call, so a show that raises an error leaves no mark and the dialog can be
  // offered again. The test is on the Java method name, not on the script's name for it.
  if (std::string_view(method) == "show") save_mark(L, state);
  lua_pushvalue(L, builder);
  return 1;
}

// __index of builder tables: makes the entry for the name, stores it and returns it.
int builder_index(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  std::string_view name = luax::to_view(L, 2);
  const Entry* e = find_entry(name);
  // The builder table becomes an upvalue of the entry, which is how a dot call, without a self
  // argument, still finds its state.
  lua_pushvalue(L, 1);
  lua_pushstring(L, e != nullptr ? e->method : lua_tostring(L, 2));
  lua_pushinteger(L, static_cast<lua_Integer>(e != nullptr ? e->kind : Kind::kForward));
  lua_pushcclosure(L, builder_entry, 3);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  // The raw store puts the entry in the table itself, so the next use of this name no longer
  // reaches __index. One copy of the closure remains on the stack as the result.
  lua_rawset(L, 1);
  return 1;
}

// Pushes a new builder table around an AlertDialog.Builder of the context at ctx (0: default).
void push_builder(lua_State* L, int ctx) {
  // Picks the context in order: the caller's, the global activity, the global this, then the
  // host's own. Each failed lookup pops its nil, so exactly one value is left for the constructor.
  if (ctx != 0) {
    lua_pushvalue(L, ctx);
  } else if (lua_getglobal(L, "activity") == LUA_TNIL) {
    lua_pop(L, 1);
    if (lua_getglobal(L, "this") == LUA_TNIL) {
      lua_pop(L, 1);
      push_host_context(L);
    }
  }
  construct(L, "android.app.AlertDialog$Builder", 1);
  int object = lua_gettop(L);
  push_registry_table(L, kSlotsKey, false);
  // Closed slots hold true and still count. With slots {builder, true, dialog} the length is 3 and
  // the new builder gets slot 4, where a nil in the middle could make the length ambiguous and a
  // live slot be overwritten.
  lua_Integer slot = static_cast<lua_Integer>(lua_rawlen(L, -1)) + 1;
  lua_pop(L, 1);
  set_slot(L, slot, object);
  lua_newtable(L);
  int builder = lua_gettop(L);
  luaL_setmetatable(L, kBuilderMeta);
  push_registry_table(L, kStatesKey, true);
  // Key and state go into the weak table as a raw pair. The builder table itself stays free of
  // state fields, which would otherwise hide entries of the same name from __index.
  lua_pushvalue(L, builder);
  lua_createtable(L, 0, 3);
  lua_pushvalue(L, object);
  lua_setfield(L, -2, kCurrent);
  lua_pushinteger(L, slot);
  lua_setfield(L, -2, kSlot);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  // Takes the Java object out from under the builder table, so callers find just the new table on
  // top.
  lua_remove(L, object);
}

int c_dialog(lua_State* L) {
  push_builder(L, lua_isnoneornil(L, 1) ? 0 : 1);
  return 1;
}

// __index of the do-nothing chain: every name is a function that returns the chain.
int noop_index(lua_State* L) {
  // The chain table is captured as an upvalue, so 泡沫对话框(1).设置标题("x").显示() runs to its end without
  // effect, whether called with dots or colons. Nothing is stored in the table, so each lookup
  // comes here.
  lua_pushvalue(L, 1);
  lua_pushcclosure(L, [](lua_State* S) -> int {
    lua_pushvalue(S, lua_upvalueindex(1));
    return 1;
  }, 1);
  return 1;
}

int c_one_time_dialog(lua_State* L) {
  // With two or more arguments the first is the context and the second the number; a single
  // argument is the number.
  int ctx = lua_gettop(L) >= 2 ? 1 : 0;
  int num = lua_gettop(L) >= 2 ? 2 : 1;
  lua_Integer n = 0;
  if (!lua_isinteger(L, num)) {
    // Brings equal numbers to one form, so 3 and 3.0 both give the mark "|3". A fraction such as
    // 3.5, or a value outside the integer range, is refused as a bad argument.
    lua_Number d = luaL_checknumber(L, num);
    luaL_argcheck(L, lua_numbertointeger(d, &n) && static_cast<lua_Number>(n) == d, num,
                  "a whole dialog number expected");
  } else {
    n = lua_tointeger(L, num);
  }
  std::string entry = "|" + std::to_string(n);
  lua_pushstring(L, kMarkKey);
  call_host(L, "getSharedData", 1);
  std::string list;
  if (lua_type(L, -1) == LUA_TSTRING) {
    list = luax::to_view(L, -1);
  } else {
    // On first use the store is given the bare "|", the same starting value that save_mark assumes
    // when it finds no string.
    list = "|";
    lua_pushstring(L, kMarkKey);
    lua_pushliteral(L, "|");
    call_host(L, "setSharedData", 2);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // An already marked number gets the do-nothing chain, so the script's usual chained calls still
  // work and no dialog is built.
  if ((list + "|").find(entry + "|") != std::string::npos) {
    lua_newtable(L);
    luaL_setmetatable(L, kNoopMeta);
    return 1;
  }
  push_builder(L, ctx);
  push_state(L, -1);
  // The mark is only noted in the state here; save_mark writes it to the store on show. A dialog
  // that is built but not shown is therefore offered again next time.
  luax::push(L, entry);
  lua_setfield(L, -2, kMark);
  lua_pop(L, 1);
  return 1;
}

// These names become globals and are separate from the builder entries: the global 设置标题 changes
// the toolbar title, while the entry of the same name changes a dialog's title. The null row ends
// the loop in luaopen_chinese_module.
const luaL_Reg kFunctions[] = {
    {"获取浏览页", c_get_page},
    {"设置进度条颜色", c_set_indicator_color},
    {"获取浏览器", c_get_web_view},
    {"进入子页面", c_open_page},
    {"加载Js", c_load_js},
    {"加载网页", c_load_url},
    {"停止加载", c_stop},
    {"刷新网页", c_reload},
    {"网页前进", c_forward},
    {"网页后退", c_back},
    {"返回网页顶部", c_to_top},
    {"点击元素", c_click},
    {"页内查找", c_find},
    {"获取当前UA", c_user_agent},
    {"清除浏览历史", c_clear_history},
    {"获取网址", c_url},
    {"分享链接", c_share_link},
    {"设置标题", c_set_title},
    {"设置子标题", c_set_subtitle},
    {"退出页面", c_finish},
    {"退出程序", c_exit_app},
    {"执行Shell", c_shell},
    {"安装APK", c_install_apk},
    {"联系QQ", c_contact_qq},
    {"加QQ群", c_join_qq_group},
    {"写入文本", c_write_text},
    {"读取文本", c_read_text},
    {"分享文本", c_share_text},
    {"获取剪切板", c_get_clipboard},
    {"复制文本", c_copy_text},
    {"发送邮件", c_send_mail},
    {"对话框", c_dialog},
    {"泡沫对话框", c_one_time_dialog},
    {nullptr, nullptr}};

int luaopen_chinese_module(lua_State* L) {
  // luaL_newmetatable pushes the metatable even when it already exists, so loading again in the
  // same interpreter keeps the first one and the final pop of two values still balances.
  if (luaL_newmetatable(L, kBuilderMeta)) {
    lua_pushcfunction(L, builder_index);
    lua_setfield(L, -2, "__index");
  }
  if (luaL_newmetatable(L, kNoopMeta)) {
    lua_pushcfunction(L, noop_index);
    lua_setfield(L, -2, "__index");
  }
  lua_pop(L, 2);
  // Copies the value print has at load time; a script that replaces print later does not change
  // 弹出消息.
  lua_getglobal(L, "print");
  lua_setglobal(L, "弹出消息");
  for (const luaL_Reg* f = kFunctions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setglobal(L, f->name);
  }
  return 0;
}

}  // namespace

KORVANE_MODULE("chinese_module.module", luaopen_chinese_module);

}  // namespace korvane::modules
