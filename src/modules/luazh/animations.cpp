// Ready-made animations of `luazh`, built and started at once; they move on the host clock.
#include <utility>

#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// Pushes a table {v1, ..., vn} of the n values from index first.
void push_values(lua_State* L, int first, int n) {
  // The index first must be absolute, because the new table and every pushed copy would shift a
  // negative one. Lua tables count from 1: with first 3 and n 4, slot 3 becomes entry 1 and slot 6
  // entry 4.
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    lua_pushvalue(L, first + i);
    lua_rawseti(L, -2, i + 1);
  }
}

// ObjectAnimator.ofInt(view, property, colours) with an ArgbEvaluator, endless and reversing.
void colour_animation(lua_State* L, const char* property, int colours, lua_Integer duration) {
  import(L, "android.animation.ObjectAnimator");
  import(L, "android.animation.ArgbEvaluator");
  push_name(L, "ObjectAnimator");
  lua_pushvalue(L, 1);
  lua_pushstring(L, property);
  push_values(L, colours, 4);
  // The class sits at -4, beneath the view, the property name and the colour table.
  call_method(L, -4, "ofInt", 3);
  int a = lua_gettop(L);
  // Without this evaluator the packed colours would be interpolated as plain integers, letting one
  // channel spill into the next; it blends alpha, red, green and blue separately.
  construct_named(L, "ArgbEvaluator", 0);
  call_method(L, a, "setEvaluator", 1, 0);
  lua_pushinteger(L, duration);
  call_method(L, a, "setDuration", 1, 0);
  push_field(L, "ValueAnimator", "INFINITE");
  call_method(L, a, "setRepeatCount", 1, 0);
  push_field(L, "ValueAnimator", "REVERSE");
  call_method(L, a, "setRepeatMode", 1, 0);
  call_method(L, a, "start", 0, 0);
}

int zh_flash_text(lua_State* L) {
  // Fixes the layout as view, duration, then four colours in slots 3 to 6; absent arguments become
  // nil.
  lua_settop(L, 6);
  colour_animation(L, "textColor", 3, luaL_checkinteger(L, 2));
  return 0;
}

int zh_background_fade(lua_State* L) {
  // There is no duration argument here, so the colours start at slot 2 and each pass takes 3000
  // ms.
  lua_settop(L, 5);
  colour_animation(L, "backgroundColor", 2, 3000);
  return 0;
}

// Two scale animators through 1, 0.8, 1.3, 0.9, 1 played together once.
int zh_droplet(lua_State* L) {
  lua_settop(L, 2);
  lua_Integer duration = luaL_checkinteger(L, 2);
  import(L, "android.animation.ObjectAnimator");
  import(L, "android.animation.AnimatorSet");
  // Taken after the imports, so it holds whatever they leave on the stack.
  int first = lua_gettop(L) + 1;
  for (const char* property : {"scaleX", "scaleY"}) {
    push_name(L, "ObjectAnimator");
    lua_pushvalue(L, 1);
    lua_pushstring(L, property);
    lua_createtable(L, 5, 0);
    const double values[] = {1, 0.8, 1.3, 0.9, 1};
    for (int i = 0; i < 5; ++i) {
      lua_pushnumber(L, values[i]);
      lua_rawseti(L, -2, i + 1);
    }
    call_method(L, -4, "ofFloat", 3);
    // Drops the class beneath the new animator, so both passes leave their animators side by side
    // at first and first + 1, where push_values collects them.
    lua_remove(L, -2);
    lua_pushinteger(L, duration);
    call_method(L, -2, "setDuration", 1, 0);
  }
  construct_named(L, "AnimatorSet", 0);
  int set = lua_gettop(L);
  push_values(L, first, 2);
  call_method(L, set, "playTogether", 1, 0);
  call_method(L, set, "start", 0, 0);
  return 0;
}

// Children fade in over 600 ms while sliding in from one parent width to the right over
// 1000 ms, each 0.3 of the set's length after the one before.
int zh_group_entrance(lua_State* L) {
  lua_settop(L, 1);
  for (const char* cls : {"android.view.animation.AnimationSet", "android.view.animation.AlphaAnimation",
                          "android.view.animation.TranslateAnimation", "android.view.animation.Animation",
                          "android.view.animation.LayoutAnimationController"})
    import(L, cls);
  // True makes the child animations share the set's interpolator.
  lua_pushboolean(L, 1);
  construct_named(L, "AnimationSet", 1);
  int set = lua_gettop(L);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 1);
  construct_named(L, "AlphaAnimation", 2);
  lua_pushinteger(L, 600);
  call_method(L, -2, "setDuration", 1, 0);
  call_method(L, set, "addAnimation", 1, 0);
  lua_Integer parent = integer_field(L, "Animation", "RELATIVE_TO_PARENT");
  lua_Integer self = integer_field(L, "Animation", "RELATIVE_TO_SELF");
  // Flattened into eight arguments: x start, x end, y start, y end, each as type then value. Only
  // x start is non-zero, so the movement is purely horizontal.
  const std::pair<lua_Integer, double> ends[] = {{parent, 1}, {self, 0}, {self, 0}, {self, 0}};
  for (const auto& [type, value] : ends) {
    lua_pushinteger(L, type);
    lua_pushnumber(L, value);
  }
  construct_named(L, "TranslateAnimation", 8);
  lua_pushinteger(L, 1000);
  call_method(L, -2, "setDuration", 1, 0);
  call_method(L, set, "addAnimation", 1, 0);
  lua_pushvalue(L, set);
  // The set lasts as long as its longest animation, 1000 ms, so three children start at 0, 300 and
  // 600 ms.
  lua_pushnumber(L, 0.3);
  construct_named(L, "LayoutAnimationController", 2);
  int controller = lua_gettop(L);
  push_field(L, "LayoutAnimationController", "ORDER_NORMAL");
  call_method(L, controller, "setOrder", 1, 0);
  lua_pushvalue(L, controller);
  // No start call is needed: the group runs the controller when it next draws its children.
  call_method(L, 1, "setLayoutAnimation", 1, 0);
  return 0;
}

// A new animation needs an entry here, as define_animations registers just this table.
const Function kFunctions[] = {
    {"闪动字体", nullptr, zh_flash_text},
    {"控件背景渐变动画", nullptr, zh_background_fade},
    {"水珠动画", nullptr, zh_droplet},
    {"控件载入动画", nullptr, zh_group_entrance},
};

}  // namespace

void define_animations(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
