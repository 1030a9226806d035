// `headless` control of the installed packages: installPackage(info), uninstallPackage(name).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "modules/headless/headless.hpp"
#include "platform/package_manager.hpp"

namespace korvane::modules {
namespace {

// Builds a platform::Package from a Lua table and installs it, or uninstalls one by name. The two
// helpers each read one optional field and, on a normal return, leave the stack as they found it.
// The whole table is converted before install_package is called, so a malformed field raises a Lua
// error and nothing is installed.
std::string opt_text(lua_State* L, int t, const char* key) {
  lua_getfield(L, t, key);
  std::string s = luaL_optstring(L, -1, "");
  lua_pop(L, 1);
  return s;
}

// The texts of the array t[key]; nullopt when absent.
std::optional<std::vector<std::string>> opt_texts(lua_State* L, int t, const char* key) {
  lua_getfield(L, t, key);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return std::nullopt;
  }
  if (!lua_istable(L, -1)) luaL_error(L, "installPackage: '%s' must be an array of texts", key);
  std::vector<std::string> out;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
  for (lua_Integer i = 1; i <= n; ++i) {
    // lua_isstring accepts numbers too, and lua_tostring converts them, so {1, "a"} gives "1" and
    // "a".
    lua_rawgeti(L, -1, i);
    if (!lua_isstring(L, -1)) luaL_error(L, "installPackage: '%s'[%d] must be a text", key, static_cast<int>(i));
    out.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

int headless_install_package(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  platform::Package p;
  lua_getfield(L, 1, "packageName");
  // A number passes lua_isstring, but lua_rawlen gives 0 for it, so 42 is refused just like "".
  if (!lua_isstring(L, -1) || lua_rawlen(L, -1) == 0)
    return luaL_argerror(L, 1, "'packageName' must be a non-empty text");
  p.name = lua_tostring(L, -1);
  lua_pop(L, 1);
  std::string version = opt_text(L, 1, "versionName");
  // An absent or empty versionName keeps the value that Package starts with.
  if (!version.empty()) p.version_name = version;
  p.label = opt_text(L, 1, "label");
  p.launch_activity = opt_text(L, 1, "launchActivity");
  p.requested_permissions = opt_texts(L, 1, "requestedPermissions");
  // An empty array counts as absent: requestedPermissions = {} ends as nullopt.
  if (p.requested_permissions && p.requested_permissions->empty()) p.requested_permissions.reset();
  p.signatures = opt_texts(L, 1, "signatures").value_or(std::vector<std::string>{});
  lua_getfield(L, 1, "permissions");
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      // The key has to be a real string, since lua_tostring would convert a numeric key in place
      // and confuse the next lua_next.
      if (lua_type(L, -2) != LUA_TSTRING || !lua_isstring(L, -1))
        return luaL_error(L, "installPackage: 'permissions' maps permission names to labels");
      p.permissions.emplace_back(lua_tostring(L, -2), lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  } else if (!lua_isnil(L, -1)) {
    return luaL_error(L, "installPackage: 'permissions' maps permission names to labels");
  }
  lua_pop(L, 1);
  // lua_next visits keys in no defined order; sorting makes the stored order repeatable.
  std::sort(p.permissions.begin(), p.permissions.end());
  platform::install_package(std::move(p));
  return 0;
}

int headless_uninstall_package(lua_State* L) {
  platform::uninstall_package(luaL_checkstring(L, 1));
  return 0;
}

KORVANE_HEADLESS("installPackage", headless_install_package);
KORVANE_HEADLESS("uninstallPackage", headless_uninstall_package);

}  // namespace
}  // namespace korvane::modules
