// `headless` readers of dialogs and snack bars: dialogInfo(dialog) gives the texts an alert
// dialog was built with, dialogContent(dialog) its title, message and view, snackbars() one
// entry per Snackbar.show() with click() clicking its action.
#include "bridge/lua_bridge.hpp"
#include "modules/headless/headless.hpp"
#include "platform/dialog.hpp"
#include "platform/records.hpp"
#include "platform/snackbar.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Turns dialogs and recorded snack bars into plain Lua tables that a script can inspect. The two
// dialog readers first resolve their argument to a platform::Dialog, raising an argument error for
// anything else, then fill a fresh table in which a missing text leaves its key absent. The snack
// bar reader walks the platform records instead, and gives each entry a click closure that carries
// the listed object, so a click reaches that same snack bar.
platform::Dialog& check_dialog(lua_State* L, int idx) {
  auto* d = dynamic_cast<platform::Dialog*>(bl::to_object(L, idx).get());
  luaL_argcheck(L, d != nullptr, idx, "dialog expected");
  return *d;
}

// Expects the target table on top of the stack and leaves it there. An empty optional writes
// nothing, so Lua reads nil, while a present but empty string is stored as "".
void set_text(lua_State* L, const char* field, const std::optional<std::string>& text) {
  if (!text) return;
  lua_pushlstring(L, text->data(), text->size());
  lua_setfield(L, -2, field);
}

int headless_dialog_info(lua_State* L) {
  platform::Dialog& d = check_dialog(L, 1);
  lua_createtable(L, 0, 6);
  set_text(L, "title", d.title);
  set_text(L, "message", d.message);
  const std::pair<const char*, int32_t> buttons[] = {{"positive", platform::Dialog::kPositive},
                                                     {"negative", platform::Dialog::kNegative},
                                                     {"neutral", platform::Dialog::kNeutral}};
  for (auto [field, which] : buttons)
    if (auto* b = d.button(which)) set_text(L, field, b->text);
  // items is set only when there are some, so a script has to test for nil, not for length 0.
  if (!d.items.empty()) {
    lua_createtable(L, static_cast<int>(d.items.size()), 0);
    for (size_t i = 0; i < d.items.size(); ++i) {
      lua_pushlstring(L, d.items[i].data(), d.items[i].size());
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setfield(L, -2, "items");
  }
  return 1;
}

int headless_dialog_content(lua_State* L) {
  platform::Dialog& d = check_dialog(L, 1);
  lua_createtable(L, 0, 3);
  set_text(L, "title", d.title);
  set_text(L, "message", d.message);
  if (d.view) {
    bl::push_object(L, d.view);
    lua_setfield(L, -2, "view");
  }
  return 1;
}

// The snack bar comes from upvalue 1, bound in headless_snackbars, not from an argument. The
// exception's text is copied out so that luaL_error runs after the handler has ended and the
// exception is gone.
int snackbar_click(lua_State* L) {
  auto* s = dynamic_cast<platform::Snackbar*>(bl::to_object(L, lua_upvalueindex(1)).get());
  std::string err;
  try {
    if (s) s->click_action();
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!err.empty()) luaL_error(L, "%s", err.c_str());
  return 0;
}

int headless_snackbars(lua_State* L) {
  const auto& list = platform::records().snackbars;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    auto& s = static_cast<platform::Snackbar&>(*list[i]);
    lua_createtable(L, 0, 6);
    lua_pushlstring(L, s.text.data(), s.text.size());
    lua_setfield(L, -2, "text");
    lua_pushinteger(L, s.duration);
    lua_setfield(L, -2, "duration");
    set_text(L, "action", s.action);
    if (s.action_text_color) {
      lua_pushinteger(L, *s.action_text_color);
      lua_setfield(L, -2, "actionTextColor");
    }
    bl::push_object(L, s.view());
    lua_setfield(L, -2, "view");
    // lua_pushcclosure pops this object and keeps it as the upvalue, which leaves the closure on
    // top for lua_setfield.
    bl::push_object(L, list[i]);
    lua_pushcclosure(L, snackbar_click, 1);
    lua_setfield(L, -2, "click");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

KORVANE_HEADLESS("dialogInfo", headless_dialog_info);
KORVANE_HEADLESS("dialogContent", headless_dialog_content);
KORVANE_HEADLESS("snackbars", headless_snackbars);

}  // namespace
}  // namespace korvane::modules
