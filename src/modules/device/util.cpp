// The `util` module: getR(context) binds the resource class of the environment's own
// application: "com.android.korvane.R" inside the environment itself, else (an app the
// environment built) "com.android.korvane.core.R".
#include <string>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

constexpr char kEnvironmentPackage[] = "com.android.korvane";

// getR(context) -> class
int util_get_r(lua_State* L) {
  luaL_checkany(L, 1);
  call_method(L, 1, "getPackageName", 0);
  bool own = lua_type(L, -1) == LUA_TSTRING && luax::to_view(L, -1) == kEnvironmentPackage;
  bridge::lua::push_class(L, bridge::lua::bind_class(L, own ? "com.android.korvane.R" : "com.android.korvane.core.R"));
  return 1;
}

const luaL_Reg kFunctions[] = {{"getR", util_get_r}, {nullptr, nullptr}};

int luaopen_util(lua_State* L) {
  luaL_newlib(L, kFunctions);
  return 1;
}

}  // namespace

KORVANE_MODULE("util", luaopen_util);

}  // namespace korvane::modules
