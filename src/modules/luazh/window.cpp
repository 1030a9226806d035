// Window and page operations of `luazh`, all on the page's activity. The alike rows (a
// window flag added or cleared from a platform level on, a requested orientation, a plain
// activity call) are one table; the others are functions of their own.
#include <cstdint>
#include <initializer_list>

#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

enum class Op { kAddFlag, kClearFlag, kOrientation, kActivityCall };

// One alike row: `constant` names the WindowManager.LayoutParams flag or the ActivityInfo
// orientation; `method` the activity call (with `value` as its boolean argument when 1).
struct Row {
  const char* name;
  // A second global name for the same function, or null for none.
  const char* alias;
  Op op;
  // For kActivityCall this holds the name of the activity method. For kOrientation it may be null,
  // and then value is the orientation number itself.
  const char* constant;
  // 0 means no level check; otherwise the row does nothing below this level.
  int min_sdk;
  int value;
};

const Row kRows[] = {
    {"窗口全屏", nullptr, Op::kAddFlag, "FLAG_FULLSCREEN", 0, 0},
    {"取消全屏", nullptr, Op::kClearFlag, "FLAG_FULLSCREEN", 0, 0},
    {"沉浸状态栏", nullptr, Op::kAddFlag, "FLAG_TRANSLUCENT_STATUS", 19, 0},
    {"禁止截图", nullptr, Op::kAddFlag, "FLAG_SECURE", 0, 0},
    {"横屏模式", nullptr, Op::kOrientation, nullptr, 0, 0},
    {"竖屏模式", nullptr, Op::kOrientation, nullptr, 0, 1},
    {"自动旋转", nullptr, Op::kOrientation, "SCREEN_ORIENTATION_SENSOR", 0, 0},
    {"返回桌面", "后台运行", Op::kActivityCall, "moveTaskToBack", 0, 1},
    {"关闭页面", "结束程序", Op::kActivityCall, "finish", 0, 0},
    {"重构页面", nullptr, Op::kActivityCall, "recreate", 0, 0},
};

void push_window(lua_State* L) { call_activity(L, "getWindow", 0, 1); }

// Leaves only the flag's value on top; the LayoutParams class is removed from under it.
void push_layout_flag(lua_State* L, const char* flag) {
  push_field(L, "WindowManager", "LayoutParams");
  lua_getfield(L, -1, flag);
  lua_remove(L, -2);
}

// Calls window.method(flag).
void window_flag(lua_State* L, const char* method, const char* flag) {
  push_window(L);
  push_layout_flag(L, flag);
  call_method(L, -2, method, 1, 0);
  // Pops the window, so the stack is as it was before and callers may go on using their own
  // indexes.
  lua_pop(L, 1);
}

int run_row(lua_State* L) {
  const Row& row = *static_cast<const Row*>(lua_touserdata(L, lua_upvalueindex(1)));
  // The FLAG_TRANSLUCENT_STATUS row has 19, so on level 18 it returns here without touching the
  // window.
  if (row.min_sdk > 0 && sdk_int(L) < row.min_sdk) return 0;
  switch (row.op) {
    case Op::kAddFlag:
      window_flag(L, "addFlags", row.constant);
      break;
    case Op::kClearFlag:
      window_flag(L, "clearFlags", row.constant);
      break;
    case Op::kOrientation:
      // Two rows push their plain number, 0 or 1; the sensor row has a name that is looked up in
      // ActivityInfo.
      if (row.constant) push_field(L, "ActivityInfo", row.constant); else lua_pushinteger(L, row.value);
      call_activity(L, "setRequestedOrientation", 1);
      break;
    case Op::kActivityCall:
      if (row.value) lua_pushboolean(L, 1);
      // The argument count must match what was pushed: the moveTaskToBack row has value 1 and
      // passes true, while finish and recreate have 0 and pass nothing.
      call_activity(L, row.constant, row.value ? 1 : 0);
      break;
  }
  return 0;
}

void push_decor_view(lua_State* L) {
  push_window(L);
  call_method(L, -1, "getDecorView", 0);
  lua_remove(L, -2);
}

// decor.setSystemUiVisibility(View.A | View.B ...)
void set_system_ui(lua_State* L, std::initializer_list<const char*> flags) {
  push_decor_view(L);
  lua_Integer v = 0;
  // setSystemUiVisibility replaces the whole set of flags, so all those wanted together are joined
  // into one number first.
  for (const char* f : flags) v |= integer_field(L, "View", f);
  lua_pushinteger(L, v);
  call_method(L, -2, "setSystemUiVisibility", 1, 0);
  lua_pop(L, 1);
}

int zh_title(lua_State* L) {
  // Cuts the stack to one value, nil if none was given, because call_activity takes its argument
  // from the top.
  lua_settop(L, 1);
  call_activity(L, "setTitle", 1);
  return 0;
}

int zh_load_page(lua_State* L) {
  lua_settop(L, 1);
  push_name(L, "loadlayout");
  // Moves loadlayout below the layout, as lua_call needs the function under its argument.
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  call_activity(L, "setContentView", 1);
  return 0;
}

int zh_hide_title_bar(lua_State* L) {
  call_activity(L, "getSupportActionBar", 0, 1);
  // getSupportActionBar gives nil for a page without an action bar, and then there is nothing to
  // hide.
  if (!lua_isnil(L, -1)) call_method(L, -1, "hide", 0, 0);
  return 0;
}

int zh_theme(lua_State* L) {
  lua_settop(L, 1);
  call_activity(L, "setTheme", 1);
  return 0;
}

// 全屏: system UI fullscreen, the window flag, then the cut-out mode where the system has it.
int zh_fullscreen(lua_State* L) {
  set_system_ui(L, {"SYSTEM_UI_FLAG_FULLSCREEN", "SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN"});
  window_flag(L, "addFlags", "FLAG_FULLSCREEN");
  push_window(L);
  int window = lua_gettop(L);
  call_method(L, window, "getAttributes", 0);
  int attrs = lua_gettop(L);
  // Runs under lua_pcall because looking up or setting the cut-out field can raise where the
  // platform lacks it. The attributes are the function's only argument, so they are at index 1 of
  // its own stack.
  lua_pushcfunction(L, [](lua_State* S) {
    push_layout_flag(S, "LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES");
    lua_setfield(S, 1, "layoutInDisplayCutoutMode");
    return 0;
  });
  lua_pushvalue(L, attrs);
  // The system UI flags and FLAG_FULLSCREEN set above stay in force when this step fails.
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) return 0;  // no display-cutout support
  // Changing the field alone does not update the window; the attributes have to be handed back
  // with setAttributes.
  lua_pushvalue(L, attrs);
  call_method(L, window, "setAttributes", 1, 0);
  return 0;
}

int zh_status_bar_colour(lua_State* L) {
  // Comes before the level check, so a missing argument raises on every platform level; an
  // explicit nil passes.
  luaL_checkany(L, 1);
  if (sdk_int(L) < 21) return 0;
  // setStatusBarColor takes effect only on a window that has this flag, so it is added first.
  window_flag(L, "addFlags", "FLAG_DRAWS_SYSTEM_BAR_BACKGROUNDS");
  push_window(L);
  lua_pushvalue(L, 1);
  call_method(L, -2, "setStatusBarColor", 1, 0);
  return 0;
}

int zh_light_status_bar(lua_State* L) {
  // The light status bar flag exists from API 23 on; below that the call does nothing.
  if (sdk_int(L) < 23) return 0;
  set_system_ui(L, {"SYSTEM_UI_FLAG_LIGHT_STATUS_BAR"});
  return 0;
}

int zh_fade_in(lua_State* L) {
  push_field(L, "android", "R");
  lua_getfield(L, -1, "anim");
  int anim = lua_gettop(L);
  // overridePendingTransition takes the entering page's animation first, then the leaving page's.
  lua_getfield(L, anim, "fade_in");
  lua_getfield(L, anim, "fade_out");
  call_activity(L, "overridePendingTransition", 2);
  return 0;
}

int zh_open_page(lua_State* L) {
  // Only the first argument reaches newActivity; further ones are dropped.
  lua_settop(L, 1);
  call_activity(L, "newActivity", 1);
  return 0;
}

const Function kFunctions[] = {
    {"窗口标题", nullptr, zh_title},
    {"载入页面", nullptr, zh_load_page},
    {"隐藏标题栏", nullptr, zh_hide_title_bar},
    {"设置主题", nullptr, zh_theme},
    {"全屏", nullptr, zh_fullscreen},
    {"状态栏颜色", nullptr, zh_status_bar_colour},
    {"状态栏亮色", nullptr, zh_light_status_bar},
    {"淡入动画", nullptr, zh_fade_in},
    {"跳转页面", nullptr, zh_open_page},
};

}  // namespace

void define_window(lua_State* L) {
  for (const Row& row : kRows) {
    lua_pushlightuserdata(L, const_cast<Row*>(&row));
    lua_pushcclosure(L, run_row, 1);
    if (row.alias) {
      // lua_setglobal pops what it stores, so the alias gets a copy and the closure itself remains
      // for the main name.
      lua_pushvalue(L, -1);
      lua_setglobal(L, row.alias);
    }
    lua_setglobal(L, row.name);
  }
  define(L, kFunctions);
}

}  // namespace korvane::modules::luazh
