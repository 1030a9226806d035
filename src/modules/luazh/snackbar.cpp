// The snack bar of `luazh`: the `SnackerBar` prototype, its layout table built once at load,
// showing and dismissing over the window's decor view, automatic dismissal every 2 seconds
// unless a finger holds the bar, and swiping it away sideways.
#include <cmath>
#include <cstdint>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

constexpr char kLayoutKey[] = "korvane.luazh.snack_layout";
constexpr char kWidthKey[] = "korvane.luazh.snack_width";
constexpr lua_Number kDropPx = 300;
constexpr lua_Integer kSlideMs = 400;
constexpr lua_Integer kCheckMs = 2000;
// A release without a measured speed (no move of 2 pixels yet) slides at this fixed time.
constexpr lua_Integer kUnmeasuredSlideMs = 200;

lua_Number screen_width(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kWidthKey);
  lua_Number w = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return w > 0 ? w : 1;
}

void push_decor(lua_State* L) {
  call_activity(L, "getWindow", 0, 1);
  call_method(L, -1, "getDecorView", 0);
  lua_remove(L, -2);
}

// Removes the view at index v from its parent; nothing when it has none.
void detach(lua_State* L, int v) {
  v = lua_absindex(L, v);
  call_method(L, v, "getParent", 0);
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, v);
    call_method(L, -2, "removeView", 1, 0);
  }
  lua_pop(L, 1);
}

// obj[name](obj) for the object at index obj.
void call_own(lua_State* L, int obj, const char* name) {
  obj = lua_absindex(L, obj);
  lua_getfield(L, obj, name);
  lua_pushvalue(L, obj);
  lua_call(L, 1, 0);
}

void set_alpha_for(lua_State* L, int bar, lua_Number tx) {
  lua_pushnumber(L, 1 - std::fabs(tx) / screen_width(L));
  call_method(L, bar, "setAlpha", 1, 0);
}

// The float[]{from, to} of an animator's values.
void push_float_pair(lua_State* L, lua_Number from, lua_Number to) {
  lua_createtable(L, 2, 0);
  lua_pushnumber(L, from);
  lua_rawseti(L, -2, 1);
  lua_pushnumber(L, to);
  lua_rawseti(L, -2, 2);
}

// ObjectAnimator.ofFloat(view, property, {from, to}) over ms with the interpolator named;
// leaves the animator, not yet started.
void push_translation(lua_State* L, int view, const char* property, lua_Number from, lua_Number to,
                      lua_Integer ms) {
  view = lua_absindex(L, view);
  import(L, "android.animation.ObjectAnimator");
  push_name(L, "ObjectAnimator");
  lua_pushvalue(L, view);
  lua_pushstring(L, property);
  push_float_pair(L, from, to);
  call_method(L, -4, "ofFloat", 3);
  lua_remove(L, -2);
  int a = lua_gettop(L);
  lua_pushinteger(L, ms);
  call_method(L, a, "setDuration", 1, 0);
  construct_named(L, "AccelerateDecelerateInterpolator", 0);
  call_method(L, a, "setInterpolator", 1, 0);
}

// An animator listener whose end calls the closure fn with the given upvalues.
void push_end_listener(lua_State* L, lua_CFunction fn, int nup) {
  lua_pushcclosure(L, fn, nup);
  lua_createtable(L, 0, 1);
  lua_insert(L, -2);
  lua_setfield(L, -2, "onAnimationEnd");
}

int remove_on_end(lua_State* L) {  // upvalue 1: the root view
  lua_pushvalue(L, lua_upvalueindex(1));
  detach(L, -1);
  return 0;
}

int bar_msg(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_getfield(L, 1, "textView");
  lua_pushvalue(L, 2);
  call_method(L, -2, "setText", 1, 0);
  lua_settop(L, 1);
  return 1;
}

int bar_action_text(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_getfield(L, 1, "actionView");
  lua_pushvalue(L, 2);
  call_method(L, -2, "setText", 1, 0);
  lua_settop(L, 1);
  return 1;
}

int action_click(lua_State* L) {  // upvalues: the object, the function or nil
  if (!lua_isnil(L, lua_upvalueindex(2))) {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_call(L, 0, 0);
  }
  call_own(L, lua_upvalueindex(1), "dismiss");
  return 0;
}

int bar_action(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  lua_getfield(L, 1, "actionView");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, action_click, 2);
  call_method(L, -2, "setOnClickListener", 1, 0);
  lua_settop(L, 1);
  return 1;
}

int bar_show(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  lua_getfield(L, 1, "view");
  int view = lua_gettop(L);
  push_decor(L);
  lua_pushvalue(L, view);
  push_field(L, "ViewGroup", "LayoutParams");
  lua_pushinteger(L, -1);  // MATCH_PARENT both ways
  lua_pushinteger(L, -1);
  lua_call(L, 2, 1);
  call_method(L, -3, "addView", 2, 0);
  lua_pushnumber(L, kDropPx);
  call_method(L, view, "setTranslationY", 1, 0);
  push_translation(L, view, "translationY", kDropPx, 0, kSlideMs);
  call_method(L, -1, "start", 0, 0);
  lua_getglobal(L, "indefiniteDismiss");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  return 0;
}

int bar_dismiss(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  lua_getfield(L, 1, "view");
  int view = lua_gettop(L);
  call_method(L, view, "getTranslationY", 0);
  lua_Number from = lua_tonumber(L, -1);
  lua_pop(L, 1);
  push_translation(L, view, "translationY", from, kDropPx, kSlideMs);
  int a = lua_gettop(L);
  lua_pushvalue(L, view);
  push_end_listener(L, remove_on_end, 1);
  call_method(L, a, "addListener", 1, 0);
  call_method(L, a, "start", 0, 0);
  return 0;
}

// The delayed check: dismiss when no finger is on the bar, else look again later.
int dismiss_check(lua_State* L) {  // upvalue 1: the object
  int obj = lua_upvalueindex(1);
  lua_getfield(L, obj, "shouldDismiss");
  bool free = lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (free) {
    call_own(L, obj, "dismiss");
  } else {
    lua_getglobal(L, "indefiniteDismiss");
    lua_pushvalue(L, obj);
    lua_call(L, 1, 0);
  }
  return 0;
}

// indefiniteDismiss(bar): in 2 seconds, on the UI thread, the check above.
int indefinite_dismiss(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_getglobal(L, "task");
  lua_pushinteger(L, kCheckMs);
  lua_pushvalue(L, 1);
  lua_pushcclosure(L, dismiss_check, 1);
  lua_call(L, 2, 0);
  return 0;
}

// ---- swiping ----

int slide_update(lua_State* L) {  // upvalue 1: the bar; argument: the animator
  int bar = lua_upvalueindex(1);
  call_method(L, 1, "getAnimatedValue", 0);
  lua_Number tx = lua_tonumber(L, -1);
  call_method(L, bar, "setTranslationX", 1, 0);
  set_alpha_for(L, bar, tx);
  return 0;
}

int slide_end(lua_State* L) {  // upvalues: the root view, whether the slide went off screen
  if (lua_toboolean(L, lua_upvalueindex(2))) {
    lua_pushvalue(L, lua_upvalueindex(1));
    detach(L, -1);
  }
  return 0;
}

lua_Number state_number(lua_State* L, int state, const char* key) {
  lua_getfield(L, state, key);
  lua_Number v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

void set_state(lua_State* L, int state, const char* key, lua_Number v) {
  lua_pushnumber(L, v);
  lua_setfield(L, state, key);
}

lua_Number host_now_ms(lua_State* L) {
  import(L, "android.os.SystemClock");
  push_field(L, "SystemClock", "uptimeMillis");
  lua_call(L, 0, 1);
  lua_Number now = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return now;
}

void slide(lua_State* L, int obj, int bar, lua_Number from, lua_Number to, lua_Number speed) {
  lua_Number distance = std::fabs(to - from);
  lua_Integer ms = speed > 0 ? static_cast<lua_Integer>(std::llround(distance / speed)) : kUnmeasuredSlideMs;
  push_name(L, "ValueAnimator");
  push_float_pair(L, from, to);
  call_method(L, -2, "ofFloat", 1);
  lua_remove(L, -2);
  int a = lua_gettop(L);
  lua_pushinteger(L, ms);
  call_method(L, a, "setDuration", 1, 0);
  lua_pushvalue(L, bar);
  lua_pushcclosure(L, slide_update, 1);
  call_method(L, a, "addUpdateListener", 1, 0);
  lua_getfield(L, obj, "view");
  lua_pushboolean(L, std::fabs(to) >= screen_width(L));
  push_end_listener(L, slide_end, 2);
  call_method(L, a, "addListener", 1, 0);
  call_method(L, a, "start", 0, 0);
  lua_settop(L, a - 1);
}

// The bar's touch handler: consumes every event. Upvalues: the object, its swipe state
// {last, origin, time, speed}. The speed is measured on the host clock, from the first move
// of a gesture on (the first move only sets the reference time).
int bar_touch(lua_State* L) {
  int obj = lua_upvalueindex(1), state = lua_upvalueindex(2);
  lua_settop(L, 2);
  lua_getfield(L, obj, "bckView");
  int bar = lua_gettop(L);
  call_method(L, 2, "getActionMasked", 0);
  lua_Integer action = lua_tointeger(L, -1);
  lua_pop(L, 1);
  lua_Number w = screen_width(L);
  if (action == 0) {  // down
    lua_pushboolean(L, 0);
    lua_setfield(L, obj, "shouldDismiss");
    call_method(L, 2, "getX", 0);
    lua_Number x = lua_tonumber(L, -1);
    lua_pop(L, 1);
    set_state(L, state, "last", x);
    set_state(L, state, "origin", x);
    lua_pushnil(L);
    lua_setfield(L, state, "time");
  } else if (action == 2) {  // move
    call_method(L, 2, "getRawX", 0);
    lua_Number raw = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_Number now = host_now_ms(L);
    lua_Number last = state_number(L, state, "last");
    lua_getfield(L, state, "time");
    bool timed = !lua_isnil(L, -1);
    lua_Number then = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (timed && std::fabs(last - raw) >= 2 && now > then) set_state(L, state, "speed", std::fabs(last - raw) / (now - then));
    set_state(L, state, "time", now);
    set_state(L, state, "last", raw);
    lua_Number tx = raw - state_number(L, state, "origin");
    lua_pushnumber(L, tx);
    call_method(L, bar, "setTranslationX", 1, 0);
    set_alpha_for(L, bar, tx);
  } else if (action == 1 || action == 3) {  // up; a cancelled gesture lets go the same way
    lua_pushboolean(L, 1);
    lua_setfield(L, obj, "shouldDismiss");
    call_method(L, bar, "getTranslationX", 0);
    lua_Number t = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_Number target = t >= w / 5 ? w : t <= -w / 5 ? -w : 0;
    slide(L, obj, bar, t, target, state_number(L, state, "speed"));
    set_state(L, state, "origin", 0);
  }
  lua_pushboolean(L, 1);
  return 1;
}

// SnackerBar.build(): a new object whose missing fields come from SnackerBar, holding the
// view tree loadlayout builds from the layout table, its bar swipeable.
int bar_build(lua_State* L) {
  lua_newtable(L);
  int obj = lua_gettop(L);
  lua_getglobal(L, "SnackerBar");
  lua_newtable(L);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, obj);
  lua_pop(L, 1);
  lua_newtable(L);  // ids
  int ids = lua_gettop(L);
  push_name(L, "loadlayout");
  lua_getfield(L, LUA_REGISTRYINDEX, kLayoutKey);
  lua_pushvalue(L, ids);
  lua_call(L, 2, 1);
  lua_setfield(L, obj, "view");
  for (const char* f : {"bckView", "textView", "actionView"}) {
    lua_getfield(L, ids, f);
    lua_setfield(L, obj, f);
  }
  lua_getfield(L, obj, "bckView");
  lua_pushvalue(L, obj);
  lua_createtable(L, 0, 4);
  for (const char* k : {"last", "origin", "speed"}) set_state(L, lua_gettop(L), k, 0);
  lua_pushcclosure(L, bar_touch, 2);
  call_method(L, -2, "setOnTouchListener", 1, 0);
  lua_settop(L, obj);
  return 1;
}

// Pushes {cls} for a view of the layout table.
void push_view_table(lua_State* L, const char* cls) {
  lua_newtable(L);
  push_name(L, cls);
  lua_rawseti(L, -2, 1);
}

void set_integer(lua_State* L, const char* k, lua_Integer v) {
  lua_pushinteger(L, v);
  lua_setfield(L, -2, k);
}

// The layout: a bottom-gravity root over the window holding the bar, whose message takes
// 0.8 of the width beside a borderless button.
void build_layout(lua_State* L, lua_Integer width) {
  push_view_table(L, "LinearLayout");
  set_text_field(L, "layout_width", "fill");
  set_text_field(L, "layout_height", "fill");
  set_text_field(L, "gravity", "bottom");
  push_view_table(L, "LinearLayout");
  set_text_field(L, "id", "bckView");
  set_text_field(L, "orientation", "horizontal");
  set_integer(L, "layout_width", width);
  set_text_field(L, "layout_height", "wrap");
  set_text_field(L, "gravity", "center");
  set_integer(L, "backgroundColor", static_cast<int32_t>(0xff333333u));
  push_view_table(L, "TextView");
  set_text_field(L, "id", "textView");
  set_integer(L, "textColor", static_cast<int32_t>(0xffffffffu));
  set_text_field(L, "layout_weight", "0.8");
  set_text_field(L, "layout_width", "0");
  set_text_field(L, "paddingLeft", "10dp");
  set_text_field(L, "paddingTop", "5dp");
  set_text_field(L, "paddingBottom", "5dp");
  lua_rawseti(L, -2, 2);
  push_view_table(L, "Button");
  set_text_field(L, "id", "actionView");
  set_text_field(L, "style", "?android:attr/buttonBarButtonStyle");
  set_text_field(L, "layout_height", "wrap");
  set_text_field(L, "text", "DONE");
  lua_rawseti(L, -2, 3);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, LUA_REGISTRYINDEX, kLayoutKey);
}

const luaL_Reg kOperations[] = {
    {"build", bar_build},   {"msg", bar_msg},   {"actionText", bar_action_text}, {"action", bar_action},
    {"show", bar_show},     {"dismiss", bar_dismiss}, {nullptr, nullptr},
};

}  // namespace

void define_snackbar(lua_State* L, lua_Integer width) {
  lua_newtable(L);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "shouldDismiss");
  luaL_setfuncs(L, kOperations, 0);
  lua_setglobal(L, "SnackerBar");
  lua_pushcfunction(L, indefinite_dismiss);
  lua_setglobal(L, "indefiniteDismiss");
  lua_pushinteger(L, width);
  lua_setfield(L, LUA_REGISTRYINDEX, kWidthKey);
  build_layout(L, width);
}

}  // namespace korvane::modules::luazh
