// `headless` pictures of the screen: snapshot(view, path [, bounds]) writes a PNG of a laid-out
// view (the activity's window when view is nil); compare(path_a, path_b) gives the number of
// pixels that differ between two PNG files (all of them when their sizes differ).
#include "bridge/lua_bridge.hpp"
#include "engines/render/surface.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "modules/headless/headless.hpp"
#include "platform/layout_pass.hpp"
#include "platform/view_render.hpp"
#include "platform/window.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

int headless_snapshot(lua_State* L) {
  std::string path = luax::check_path(L, 2);
  bool bounds = lua_toboolean(L, 3) != 0;
  bridge::Ref view_ref;
  if (lua_isnoneornil(L, 1)) {
    lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
    bridge::Ref ctx = bl::to_object(L, -1);
    lua_pop(L, 1);
    auto* a = dynamic_cast<platform::Activity*>(ctx.get());
    if (a == nullptr) return luaL_error(L, "snapshot: no activity window");
    platform::layout_activity(*a);
    view_ref = platform::window_of(*a)->decor();
  } else {
    view_ref = bl::to_object(L, 1);
  }
  auto* view = dynamic_cast<platform::View*>(view_ref.get());
  luaL_argcheck(L, view != nullptr, 1, "view expected");
  std::string err;
  try {
    Status st = platform::snapshot_view(*view, path, bounds);
    if (!st.ok()) err = st.message();
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!err.empty()) return luaL_error(L, "snapshot: %s", err.c_str());
  return 0;
}

int headless_compare(lua_State* L) {
  std::string a = luax::check_path(L, 1), b = luax::check_path(L, 2);
  int64_t differing = 0;
  Status st = render::compare_png(a, b, &differing);
  if (!st.ok()) return luaL_error(L, "compare: %s", st.message().c_str());
  lua_pushinteger(L, static_cast<lua_Integer>(differing));
  return 1;
}

KORVANE_HEADLESS("snapshot", headless_snapshot);
KORVANE_HEADLESS("compare", headless_compare);

}  // namespace
}  // namespace korvane::modules
