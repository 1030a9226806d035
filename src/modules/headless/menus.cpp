// `headless.menu()`: a new, empty options menu of the activity, as onCreateOptionsMenu gets.
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "modules/headless/headless.hpp"
#include "platform/menu.hpp"

namespace korvane::modules {
namespace {

int headless_menu(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref ctx = bridge::lua::to_object(L, -1);
  lua_pop(L, 1);
  bridge::lua::push_object(L, platform::make_options_menu(ctx));
  return 1;
}

KORVANE_HEADLESS("menu", headless_menu);

}  // namespace
}  // namespace korvane::modules
