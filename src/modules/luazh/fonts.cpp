// Fonts and text styles of `luazh`: a typeface from the project's res folder and the four
// paint styles of a text view.
#include <string>

#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

int zh_font(lua_State* L) {
  std::string name = luaL_checkstring(L, 1);
  import(L, "android.graphics.Typeface");
  push_name(L, "Typeface");
  call_activity(L, "getScriptDir", 0, 1);
  std::string path = std::string(luaL_checkstring(L, -1)) + "/res/" + name;
  lua_pop(L, 1);
  lua_pushstring(L, path.c_str());
  call_method(L, -2, "createFromFile", 1, 1);
  return 1;
}

// The view's paint, pushed; false (nothing pushed) when the view is missing or has none.
bool push_paint(lua_State* L) {
  lua_settop(L, 1);
  push_member(L, 1, "getPaint");
  if (lua_isnil(L, -1)) return false;
  lua_pop(L, 1);
  call_method(L, 1, "getPaint", 0);
  return !lua_isnil(L, -1);
}

// paint.setFlags(Paint.FLAG): this one flag alone.
int only_flag(lua_State* L, const char* flag) {
  if (!push_paint(L)) return 0;
  push_field(L, "Paint", flag);
  call_method(L, -2, "setFlags", 1, 0);
  return 0;
}

int zh_strike(lua_State* L) { return only_flag(L, "STRIKE_THRU_TEXT_FLAG"); }
int zh_underline(lua_State* L) { return only_flag(L, "UNDERLINE_TEXT_FLAG"); }

int zh_bold(lua_State* L) {
  if (!push_paint(L)) return 0;
  lua_pushboolean(L, 1);
  call_method(L, -2, "setFakeBoldText", 1, 0);
  return 0;
}

// A negative skew leans the tops of the glyphs forwards (to the right), as the platform's
// own synthetic italic does.
int zh_italic(lua_State* L) {
  if (!push_paint(L)) return 0;
  lua_pushnumber(L, -0.2);
  call_method(L, -2, "setTextSkewX", 1, 0);
  return 0;
}

const Function kFunctions[] = {
    {"字体", nullptr, zh_font},
    {"设置中划线", nullptr, zh_strike},
    {"设置下划线", nullptr, zh_underline},
    {"设置字体加粗", nullptr, zh_bold},
    {"设置斜体", nullptr, zh_italic},
};

}  // namespace

void define_fonts(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
