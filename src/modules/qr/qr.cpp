// The qr.* helper modules for apps that follow the Material theme:
//   qr.core.Force                   get(t, k): t[k], or nothing when reading it raises;
//   qr.material.Colors              theme colours (or MaterialColors members) by name;
//   qr.preferences.ThemeOverlayUtils theme overlays kept by id and applied to an activity;
//   qr.windowpreferences.WindowPreferencesManager the stored edge-to-edge choice and its
//                                   insets listener.
#include <string>

#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

constexpr const char* kPreferencesName = "window_preferences";
constexpr const char* kEdgeToEdgeKey = "edge_to_edge_enabled";
constexpr int kLandscape = 2;

int raw_index(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// Pushes t[k], read in a protected call: nil when reading it raises.
void push_forced(lua_State* L, int t, int k) {
  t = lua_absindex(L, t);
  k = lua_absindex(L, k);
  lua_pushcfunction(L, raw_index);
  lua_pushvalue(L, t);
  lua_pushvalue(L, k);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

// ---- qr.core.Force ------------------------------------------------------------------------

int force_get(lua_State* L) {
  lua_settop(L, 2);
  push_forced(L, 1, 2);
  return 1;
}

int luaopen_force(lua_State* L) {
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, force_get);
  lua_setfield(L, -2, "get");
  return 1;
}

// ---- qr.material.Colors -------------------------------------------------------------------

// __index(self, k): upvalue 1 the host context captured at load. Computed at every read.
int colors_index(lua_State* L) {
  lua_settop(L, 2);
  push_class(L, "com.google.android.material.color.MaterialColors");
  int colors = lua_gettop(L);
  push_forced(L, colors, 2);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  push_class(L, "com.google.android.material.R$attr");
  push_forced(L, -1, 2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    push_class(L, "android.R$attr");
    push_forced(L, -1, 2);
    lua_remove(L, -2);
  }
  int attr = lua_gettop(L);
  lua_getfield(L, colors, "getColor");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, attr);
  push_class(L, "android.R$attr");
  lua_getfield(L, -1, "state_enabled");
  lua_remove(L, -2);
  lua_call(L, 3, 1);
  return 1;
}

int luaopen_colors(lua_State* L) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  lua_pushcclosure(L, colors_index, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  return 1;
}

// ---- qr.preferences.ThemeOverlayUtils -----------------------------------------------------
// Upvalue 1 of every function: the interpreter's SparseIntArray of overlays.

// Pushes the overlays and id, ready for a method call on the overlays.
void push_overlays_id(lua_State* L, lua_Integer id) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushinteger(L, id);
}

int overlays_set(lua_State* L) {
  lua_Integer id = luaL_checkinteger(L, 1);
  lua_Integer overlay = luaL_checkinteger(L, 2);
  push_overlays_id(L, id);
  if (overlay == 0) {
    method_call(L, "delete", 1, 0);
  } else {
    lua_pushinteger(L, overlay);
    method_call(L, "put", 2, 0);
  }
  return 0;
}

int overlays_clear(lua_State* L) {
  push_overlays_id(L, luaL_checkinteger(L, 1));
  method_call(L, "delete", 1, 0);
  return 0;
}

int overlays_clear_all(lua_State* L) {
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  method_call(L, "clear", 0, 0);
  lua_pushvalue(L, 1);
  method_call(L, "recreate", 0, 0);
  return 0;
}

int overlays_get(lua_State* L) {
  push_overlays_id(L, luaL_checkinteger(L, 1));
  lua_pushinteger(L, 0);
  method_call(L, "get", 2, 1);
  return 1;
}

// A SparseIntArray keeps its keys in ascending order, so index order is id order.
int overlays_apply(lua_State* L) {
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  method_call(L, "size", 0, 1);
  lua_Integer n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  for (lua_Integer i = 0; i < n; ++i) {
    push_class(L, "com.google.android.material.internal.ThemeUtils");
    lua_getfield(L, -1, "applyThemeOverlay");
    lua_remove(L, -2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushinteger(L, i);
    method_call(L, "valueAt", 1, 1);
    lua_call(L, 2, 0);
  }
  return 0;
}

int luaopen_overlays(lua_State* L) {
  push_class(L, "android.util.SparseIntArray");
  lua_call(L, 0, 1);
  int array = lua_gettop(L);
  const luaL_Reg fns[] = {{"setThemeOverlay", overlays_set},
                          {"clearThemeOverlay", overlays_clear},
                          {"clearThemeOverlays", overlays_clear_all},
                          {"getThemeOverlay", overlays_get},
                          {"applyThemeOverlays", overlays_apply},
                          {nullptr, nullptr}};
  lua_createtable(L, 0, 6);
  lua_pushvalue(L, array);
  luaL_setfuncs(L, fns, 1);
  lua_pushinteger(L, 0);
  lua_setfield(L, -2, "NO_THEME_OVERLAY");
  return 1;
}

// ---- qr.windowpreferences.WindowPreferencesManager ----------------------------------------
// Upvalue 1 of every function: the module's state table {context = ..., listener = ...}.

// The platform's version code R, read at run time; 0 where the platform has none.
lua_Integer version_code_r(lua_State* L) {
  push_class(L, "android.os.Build$VERSION_CODES");
  lua_pushliteral(L, "R");
  push_forced(L, -2, -1);
  lua_Integer r = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : 0;
  lua_pop(L, 3);
  return r;
}

lua_Integer sdk_level(lua_State* L) {
  push_class(L, "android.os.Build$VERSION");
  lua_getfield(L, -1, "SDK_INT");
  lua_Integer sdk = lua_tointeger(L, -1);
  lua_pop(L, 2);
  return sdk;
}

// True from level R on; false below, and false where the platform has no constant R.
bool edge_to_edge_default(lua_State* L) {
  lua_Integer r = version_code_r(L);
  return r != 0 && sdk_level(L) >= r;
}

int prefs_get(lua_State* L) {
  lua_getfield(L, lua_upvalueindex(1), "context");
  if (lua_isnil(L, -1)) return luaL_error(L, "WindowPreferencesManager: no context given");
  lua_pushstring(L, kPreferencesName);
  lua_pushinteger(L, 0);  // MODE_PRIVATE
  method_call(L, "getSharedPreferences", 2, 1);
  return 1;
}

bool is_enabled(lua_State* L) {
  prefs_get(L);
  lua_pushstring(L, kEdgeToEdgeKey);
  lua_pushboolean(L, edge_to_edge_default(L));
  method_call(L, "getBoolean", 2, 1);
  bool on = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return on;
}

int prefs_is_enabled(lua_State* L) {
  lua_pushboolean(L, is_enabled(L));
  return 1;
}

int prefs_toggle(lua_State* L) {
  bool on = is_enabled(L);
  prefs_get(L);
  method_call(L, "edit", 0, 1);
  lua_pushstring(L, kEdgeToEdgeKey);
  lua_pushboolean(L, !on);
  method_call(L, "putBoolean", 2, 1);
  method_call(L, "commit", 0, 0);
  return 0;
}

// The insets listener: in landscape the view is padded by the system insets at left, right
// and bottom; the insets are returned unchanged either way.
int insets_listener(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  method_call(L, "getResources", 0, 1);
  method_call(L, "getConfiguration", 0, 1);
  lua_getfield(L, -1, "orientation");
  bool landscape = lua_tointeger(L, -1) == kLandscape;
  lua_settop(L, 2);
  if (!landscape) return 1;
  lua_Integer r = version_code_r(L);
  lua_Integer left, right, bottom;
  if (r != 0 && sdk_level(L) >= r) {
    lua_pushvalue(L, 2);
    push_class(L, "androidx.core.view.WindowInsetsCompat$Type");
    lua_getfield(L, -1, "systemBars");
    lua_remove(L, -2);
    lua_call(L, 0, 1);
    method_call(L, "getInsets", 1, 1);
    lua_getfield(L, -1, "left");
    lua_getfield(L, -2, "right");
    lua_getfield(L, -3, "bottom");
  } else {
    lua_pushvalue(L, 2);
    method_call(L, "getStableInsetLeft", 0, 1);
    lua_pushvalue(L, 2);
    method_call(L, "getStableInsetRight", 0, 1);
    lua_pushvalue(L, 2);
    method_call(L, "getStableInsetBottom", 0, 1);
  }
  left = lua_tointeger(L, -3);
  right = lua_tointeger(L, -2);
  bottom = lua_tointeger(L, -1);
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, left);
  lua_pushinteger(L, 0);
  lua_pushinteger(L, right);
  lua_pushinteger(L, bottom);
  method_call(L, "setPadding", 4, 0);
  lua_settop(L, 2);
  return 1;
}

int prefs_apply(lua_State* L) {
  lua_settop(L, 1);
  bool on = is_enabled(L);
  push_class(L, "com.google.android.material.internal.EdgeToEdgeUtils");
  lua_getfield(L, -1, "applyEdgeToEdge");
  lua_remove(L, -2);
  lua_pushvalue(L, 1);
  lua_pushboolean(L, on);
  lua_call(L, 2, 0);
  push_class(L, "androidx.core.view.ViewCompat");
  lua_getfield(L, -1, "setOnApplyWindowInsetsListener");
  lua_remove(L, -2);
  lua_pushvalue(L, 1);
  method_call(L, "getDecorView", 0, 1);
  if (on) lua_getfield(L, lua_upvalueindex(1), "listener");
  else lua_pushnil(L);
  lua_call(L, 2, 0);
  return 0;
}

// WindowPreferencesManager(context): remembers the context for every user of the module and
// makes a new insets listener; gives the module table.
int prefs_call(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  lua_setfield(L, lua_upvalueindex(1), "context");
  lua_pushcfunction(L, insets_listener);
  bl::push_object(L, bl::make_proxy(L, -1, &bridge::ClassRegistry::get("androidx.core.view.OnApplyWindowInsetsListener")));
  lua_setfield(L, lua_upvalueindex(1), "listener");
  lua_pushvalue(L, 1);
  return 1;
}

int luaopen_window_preferences(lua_State* L) {
  lua_newtable(L);
  int state = lua_gettop(L);
  const luaL_Reg fns[] = {{"getSharedPreferences", prefs_get},
                          {"isEdgeToEdgeEnabled", prefs_is_enabled},
                          {"toggleEdgeToEdgeEnabled", prefs_toggle},
                          {"applyEdgeToEdgePreference", prefs_apply},
                          {nullptr, nullptr}};
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, state);
  luaL_setfuncs(L, fns, 1);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, state);
  lua_pushcclosure(L, prefs_call, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  return 1;
}

}  // namespace

KORVANE_MODULE("qr.core.Force", luaopen_force);
KORVANE_MODULE("qr.material.Colors", luaopen_colors);
KORVANE_MODULE("qr.preferences.ThemeOverlayUtils", luaopen_overlays);
KORVANE_MODULE("qr.windowpreferences.WindowPreferencesManager", luaopen_window_preferences);

}  // namespace korvane::modules
