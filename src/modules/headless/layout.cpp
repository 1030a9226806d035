// `headless` readers and drivers of the window: layout() runs one layout pass over the
// activity's window; resize(w, h) gives the screen a new size; applyInsets(l, t, r, b) hands
// insets to the decor view's listener; appliedStyles() lists the theme styles applied;
// rows(list) gives the rows a ListView or GridView showed at the last pass.
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "modules/headless/headless.hpp"
#include "platform/adapter_view.hpp"
#include "platform/records.hpp"
#include "platform/layout_pass.hpp"
#include "platform/window.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

platform::Activity* host_activity(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref ctx = bl::to_object(L, -1);
  lua_pop(L, 1);
  return dynamic_cast<platform::Activity*>(ctx.get());
}

int headless_layout(lua_State* L) {
  platform::Activity* a = host_activity(L);
  if (a == nullptr) return 0;
  platform::take_layout_request();
  headless::run_guarded(L, [a] { platform::layout_activity(*a); });
  return 0;
}

int headless_resize(lua_State* L) {
  lua_Integer w = luaL_checkinteger(L, 1), h = luaL_checkinteger(L, 2);
  luaL_argcheck(L, w > 0 && w <= 100000, 1, "width out of range");
  luaL_argcheck(L, h > 0 && h <= 100000, 2, "height out of range");
  platform::resize_screen(static_cast<int32_t>(w), static_cast<int32_t>(h));
  return 0;
}

int headless_apply_insets(lua_State* L) {
  int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(luaL_checkinteger(L, i + 1));
  platform::Activity* a = host_activity(L);
  if (a == nullptr) return 0;
  headless::run_guarded(L, [&] { platform::apply_window_insets(*a, v[0], v[1], v[2], v[3]); });
  return 0;
}

int headless_applied_styles(lua_State* L) {
  const auto& list = platform::records().applied_styles;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    lua_pushinteger(L, list[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// The rows a list showed at the last pass, in order.
int headless_rows(lua_State* L) {
  auto* list = dynamic_cast<platform::AdapterView*>(bl::to_object(L, 1).get());
  luaL_argcheck(L, list != nullptr, 1, "list view expected");
  lua_createtable(L, static_cast<int>(list->rows.size()), 0);
  for (size_t i = 0; i < list->rows.size(); ++i) {
    bl::push_object(L, list->rows[i].view);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

KORVANE_HEADLESS("layout", headless_layout);
KORVANE_HEADLESS("rows", headless_rows);
KORVANE_HEADLESS("resize", headless_resize);
KORVANE_HEADLESS("applyInsets", headless_apply_insets);
KORVANE_HEADLESS("appliedStyles", headless_applied_styles);

}  // namespace
}  // namespace korvane::modules
