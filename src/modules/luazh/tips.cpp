// Toasts and the one-button dialog of `luazh`.
#include <string>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// Toast.makeText(activity, text, LENGTH_SHORT) for the text on top (popped); leaves the toast.
void push_short_toast(lua_State* L) {
  // The index is kept absolute because the pushes below move the top. With the text at 3, the
  // function goes to 4 and its arguments to 5 to 7; the toast lands at 4 and drops to 3 once the
  // text is removed.
  int text = lua_gettop(L);
  push_field(L, "Toast", "makeText");
  push_activity(L);
  lua_pushvalue(L, text);
  push_field(L, "Toast", "LENGTH_SHORT");
  lua_call(L, 3, 1);
  lua_remove(L, text);
}

int zh_toast(lua_State* L) {
  luax::push(L, luax::to_text(L, 1));
  push_short_toast(L);
  call_method(L, -1, "show", 0, 0);
  return 0;
}

// Expects the table on top and leaves it there. arg must be an absolute index; a given value is
// stored unchecked, so the fallback stands in only for none or nil.
void set_number(lua_State* L, const char* key, int arg, lua_Number fallback) {
  if (lua_isnoneornil(L, arg))
    lua_pushnumber(L, fallback);
  else
    lua_pushvalue(L, arg);
  lua_setfield(L, -2, key);
}

// MD提示(text, background, text colour, elevation, radius): a short toast whose view is a
// card holding the centred message.
int zh_md_toast(lua_State* L) {
  // Fixes the indexes: missing arguments become nil, and everything pushed later starts at 6.
  lua_settop(L, 5);
  std::string text = luax::to_text(L, 1);
  import(L, "android.widget.CardView");
  push_name(L, "loadlayout");
  lua_newtable(L);  // the card
  push_name(L, "CardView");
  lua_rawseti(L, -2, 1);
  set_number(L, "CardElevation", 4, 4);
  set_number(L, "radius", 5, 8);
  // Colours are signed 32-bit integers in Java, so 0xff333333 is pushed as -13421773 and not as
  // 4281545523.
  if (lua_isnoneornil(L, 2))
    lua_pushinteger(L, static_cast<int32_t>(0xff333333u));
  else
    lua_pushvalue(L, 2);
  lua_setfield(L, -2, "backgroundColor");
  lua_newtable(L);  // the message
  push_name(L, "TextView");
  lua_rawseti(L, -2, 1);
  lua_pushliteral(L, "mess");
  lua_setfield(L, -2, "id");
  lua_pushliteral(L, "7dp");
  lua_setfield(L, -2, "layout_margin");
  lua_pushliteral(L, "13sp");
  lua_setfield(L, -2, "textSize");
  if (lua_isnoneornil(L, 3))
    lua_pushinteger(L, static_cast<int32_t>(0xffffffffu));
  else
    lua_pushvalue(L, 3);
  lua_setfield(L, -2, "textColor");
  lua_pushliteral(L, "center");
  lua_setfield(L, -2, "gravity");
  luax::push(L, text);
  lua_setfield(L, -2, "text");
  // Stores the message table as the card's element 2, after the class in element 1, and leaves
  // loadlayout and the card ready for the call.
  lua_rawseti(L, -2, 2);
  lua_call(L, 1, 1);
  int view = lua_gettop(L);
  // makeText still needs a text, although setView then replaces the toast's view.
  luax::push(L, text);
  push_short_toast(L);
  int toast = lua_gettop(L);
  lua_pushvalue(L, view);
  call_method(L, toast, "setView", 1, 0);
  call_method(L, toast, "show", 0, 0);
  return 0;
}

// The positive button's click: the callback (upvalue 1) when there is one; the dialog closes
// itself after the click.
int dialog_click(lua_State* L) {
  if (!lua_isnil(L, lua_upvalueindex(1))) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 0);
  }
  return 0;
}

int zh_alert(lua_State* L) {
  lua_settop(L, 4);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_pushvalue(L, 4);
  // The closure takes the callback copy off the stack and puts itself there, so show_alert finds
  // exactly four values. A nil callback is kept as the upvalue and makes the click do nothing.
  lua_pushcclosure(L, dialog_click, 1);
  show_alert(L);
  return 0;
}

const Function kFunctions[] = {
    {"提示", nullptr, zh_toast},
    {"MD提示", nullptr, zh_md_toast},
    {"弹窗1", nullptr, zh_alert},
};

}  // namespace

// Takes title, message, button label and click function from the top of the stack and pops them.
// With the top at 8, first is 5 and the stack ends at 4, whatever the builder calls left above.
void show_alert(lua_State* L) {
  int first = lua_gettop(L) - 3;
  import(L, "android.app.AlertDialog");
  push_field(L, "AlertDialog", "Builder");
  push_activity(L);
  lua_call(L, 1, 1);
  int builder = lua_gettop(L);
  lua_pushvalue(L, first);
  call_method(L, builder, "setTitle", 1, 0);
  lua_pushvalue(L, first + 1);
  call_method(L, builder, "setMessage", 1, 0);
  lua_pushvalue(L, first + 2);
  lua_pushvalue(L, first + 3);
  call_method(L, builder, "setPositiveButton", 2, 0);
  call_method(L, builder, "show", 0, 0);
  lua_settop(L, first - 1);
}

void define_tips(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
