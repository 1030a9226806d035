// The `permission` module: loading it sets the globals `permission`, the short names (the
// text after the last '.') of the permissions the app requests, in the package manager's
// order, and `permission_info`, short name to label: the label the package manager has for
// the permission, else the short name. It starts with a label for
// "BIND_ACCESSIBILITY_SERVICE", which a request of that permission replaces. An app that
// requests none gets an empty list. Needs a host context; the module gives no value.
#include <string>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

// Stack: 1 package manager, 2 permission name -> the label, raising when it is unknown.
int label_step(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_pushinteger(L, 0);
  call_method(L, 1, "getPermissionInfo", 2);
  lua_pushvalue(L, 1);
  call_method(L, -2, "loadLabel", 1);
  luaL_tolstring(L, -1, nullptr);
  return 1;
}

int luaopen_permission(lua_State* L) {
  require_import(L);
  import_name(L, "android.content.pm.PackageManager", 1);
  int pm_class = lua_gettop(L);
  push_host_context(L);
  int context = lua_gettop(L);
  if (lua_isnil(L, context)) return luaL_error(L, "permission: no activity to ask");
  call_method(L, context, "getPackageManager", 0);
  int pm = lua_gettop(L);
  call_method(L, context, "getPackageName", 0);
  lua_getfield(L, pm_class, "GET_PERMISSIONS");
  call_method(L, pm, "getPackageInfo", 2);
  lua_getfield(L, -1, "requestedPermissions");
  int requested = lua_gettop(L);

  lua_newtable(L);
  int list = lua_gettop(L);
  lua_newtable(L);
  int info = lua_gettop(L);
  lua_pushstring(L, "辅助功能");
  lua_setfield(L, info, "BIND_ACCESSIBILITY_SERVICE");
  lua_Integer n = lua_isnil(L, requested) ? 0 : luaL_len(L, requested);
  for (lua_Integer i = 0; i < n; ++i) {
    lua_geti(L, requested, i);  // Java arrays are 0-based
    std::string name(luax::to_view(L, -1));
    std::string short_name = name.substr(name.find_last_of('.') + 1);
    luax::push(L, short_name);
    lua_rawseti(L, list, i + 1);
    lua_pushcfunction(L, label_step);
    lua_pushvalue(L, pm);
    lua_pushvalue(L, -3);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
      lua_pop(L, 1);
      luax::push(L, short_name);
    }
    lua_setfield(L, info, short_name.c_str());
    lua_pop(L, 1);
  }
  lua_pushvalue(L, list);
  lua_setglobal(L, "permission");
  lua_pushvalue(L, info);
  lua_setglobal(L, "permission_info");
  return 0;
}

}  // namespace

KORVANE_MODULE("permission", luaopen_permission);

}  // namespace korvane::modules
