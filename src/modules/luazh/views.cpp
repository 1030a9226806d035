// View operations of `luazh`: text, visibility, backgrounds and tints. A row whose view may
// be missing does nothing then; the others let the call on the missing view raise.
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// Calls view.method(value) unless the view is missing; the value is the row's constant or,
// when the row has none, argument 2.
struct GuardedCall {
  const char* name;
  const char* method;
  int constant;  // -1: argument 2
};

// The closures made in define_views hold bare pointers to these rows, so the table must keep
// static storage.
const GuardedCall kGuarded[] = {
    {"显示", "setVisibility", 0},
    {"隐藏", "setVisibility", 8},
    {"控件颜色", "setBackgroundColor", -1},
};

int run_guarded(lua_State* L) {
  const auto& row = *static_cast<const GuardedCall*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_settop(L, 2);
  // Both nil and false count as a missing view.
  if (!lua_toboolean(L, 1)) return 0;
  // A negative constant selects argument 2, which is nil when the script gave none; 0 is a real
  // constant, hence the test for >= 0.
  if (row.constant >= 0) lua_pushinteger(L, row.constant); else lua_pushvalue(L, 2);
  call_method(L, 1, row.method, 1, 0);
  return 0;
}

int zh_set_text(lua_State* L) {
  lua_settop(L, 2);
  // Looks the member up first, so an object without setText is left alone instead of raising.
  push_member(L, 1, "setText");
  if (lua_isnil(L, -1)) return 0;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  call_method(L, 1, "setText", 1, 0);
  return 0;
}

// Returns the text member as it is, or an empty string when it is nil.
int zh_get_text(lua_State* L) {
  lua_settop(L, 1);
  push_member(L, 1, "text");
  if (lua_isnil(L, -1)) lua_pushliteral(L, "");
  return 1;
}

// Returns false when the parent or the child is missing, otherwise the parent itself, which the
// final lua_settop leaves as the only value.
int zh_remove_child(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_toboolean(L, 1) || !lua_toboolean(L, 2)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 2);
  call_method(L, 1, "removeView", 1, 0);
  lua_settop(L, 1);
  return 1;
}

// A new rectangular GradientDrawable filled with the colour at fill, all eight corner
// radii equal to radius.
void push_rounded_rect(lua_State* L, int fill, lua_Number radius) {
  // zh_bordered passes -1 here; made absolute, the index still finds the colour after the pushes
  // below.
  fill = lua_absindex(L, fill);
  import(L, "android.graphics.drawable.GradientDrawable");
  construct_named(L, "GradientDrawable", 0);
  int d = lua_gettop(L);
  push_field(L, "GradientDrawable", "RECTANGLE");
  call_method(L, d, "setShape", 1, 0);
  lua_pushvalue(L, fill);
  call_method(L, d, "setColor", 1, 0);
  // setCornerRadii wants an x and a y radius for each of the four corners, hence eight equal
  // entries.
  lua_createtable(L, 8, 0);
  for (int i = 1; i <= 8; ++i) {
    lua_pushnumber(L, radius);
    lua_rawseti(L, -2, i);
  }
  call_method(L, d, "setCornerRadii", 1, 0);
}

void set_background(lua_State* L, int view) {  // the drawable on top, popped
  call_method(L, view, "setBackgroundDrawable", 1, 0);
}

int zh_rounded(lua_State* L) {
  lua_settop(L, 3);
  // The radius is checked before the call, so a bad argument raises before a drawable is built.
  push_rounded_rect(L, 2, luaL_checknumber(L, 3));
  set_background(L, 1);
  return 0;
}

// Leaves just the parsed colour on top: the Color class below it is removed after the call.
void parse_colour(lua_State* L, int text) {
  text = lua_absindex(L, text);
  import(L, "android.graphics.Color");
  push_name(L, "Color");
  lua_pushvalue(L, text);
  call_method(L, -2, "parseColor", 1, 1);
  lua_remove(L, -2);
}

// The arguments are view, radius, fill and border colour. Unlike in zh_rounded the radius comes
// second, and both colours are texts for Color.parseColor.
int zh_bordered(lua_State* L) {
  lua_settop(L, 4);
  lua_Number radius = luaL_checknumber(L, 2);
  parse_colour(L, 3);
  push_rounded_rect(L, -1, radius);
  int d = lua_gettop(L);
  // setStroke takes the width first, then the colour. Both are used up by the call, so the
  // drawable is on top again for set_background.
  lua_pushinteger(L, 2);
  parse_colour(L, 4);
  call_method(L, d, "setStroke", 2, 0);
  set_background(L, 1);
  return 0;
}

// The angle is argument 1 and the view argument 2, the reverse of the other view functions.
int zh_rotation(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_toboolean(L, 2)) return 0;
  lua_pushvalue(L, 1);
  call_method(L, 2, "setRotation", 1, 0);
  return 0;
}

// drawable.setColorFilter(PorterDuffColorFilter(colour, PorterDuff.Mode.SRC_ATOP))
void tint(lua_State* L, int drawable, int colour) {
  drawable = lua_absindex(L, drawable);
  import(L, "android.graphics.PorterDuffColorFilter");
  import(L, "android.graphics.PorterDuff");
  // colour is not made absolute as drawable is, so callers must pass a fixed index; both pass 2.
  lua_pushvalue(L, colour);
  push_field(L, "PorterDuff", "Mode");
  lua_getfield(L, -1, "SRC_ATOP");
  // Drops Mode from between the colour and SRC_ATOP, so that the constructor's two arguments are
  // adjacent.
  lua_remove(L, -2);
  construct_named(L, "PorterDuffColorFilter", 2);
  call_method(L, drawable, "setColorFilter", 1, 0);
}

int zh_tint_background(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_toboolean(L, 1)) return 0;
  call_method(L, 1, "getBackground", 0);
  // A view without a background raises a Lua error here, while zh_tint_progress silently skips a
  // missing drawable.
  if (lua_isnil(L, -1)) luaL_error(L, "attempt to index a nil value (background of the view)");
  tint(L, -1, 2);
  return 0;
}

int zh_tint_progress(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_toboolean(L, 1)) return 0;
  call_method(L, 1, "getIndeterminateDrawable", 0);
  if (!lua_isnil(L, -1)) tint(L, -1, 2);
  return 0;
}

// The result stays 0 when the view, its background or the background's getColor is missing, or
// when the colour is not an integer.
int zh_background_colour(lua_State* L) {
  lua_settop(L, 1);
  lua_Integer colour = 0;
  if (lua_toboolean(L, 1)) {
    call_method(L, 1, "getBackground", 0);
    if (!lua_isnil(L, -1)) {
      call_method(L, -1, "mutate", 0);
      push_member(L, -1, "getColor");
      if (!lua_isnil(L, -1)) {
        lua_pop(L, 1);
        call_method(L, -1, "getColor", 0);
        // Turns the signed Java colour into its unsigned value: -1 becomes 4294967295, which is
        // 0xffffffff.
        if (lua_isinteger(L, -1)) colour = static_cast<uint32_t>(static_cast<int32_t>(lua_tointeger(L, -1)));
      }
    }
  }
  lua_pushinteger(L, colour);
  return 1;
}

const Function kFunctions[] = {
    {"设置文本", nullptr, zh_set_text},
    {"获取文本", nullptr, zh_get_text},
    {"删除控件", nullptr, zh_remove_child},
    {"控件圆角", nullptr, zh_rounded},
    {"控件边框", nullptr, zh_bordered},
    {"设置旋转度", nullptr, zh_rotation},
    {"按钮颜色", nullptr, zh_tint_background},
    {"编辑框颜色", nullptr, zh_tint_background},
    {"进度条颜色", nullptr, zh_tint_progress},
    {"获取控件颜色", nullptr, zh_background_colour},
};

}  // namespace

void define_views(lua_State* L) {
  // The loop must go by reference: the address of a copied row would dangle once the loop moves
  // on.
  for (const GuardedCall& row : kGuarded) {
    lua_pushlightuserdata(L, const_cast<GuardedCall*>(&row));
    lua_pushcclosure(L, run_guarded, 1);
    lua_setglobal(L, row.name);
  }
  define(L, kFunctions);
}

}  // namespace korvane::modules::luazh
