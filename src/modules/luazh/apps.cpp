// Application management of `luazh`: installed packages through the package manager, and
// the system screens for installing, removing and inspecting apps, started as intents.
#include <string>

#include "engines/process/piped_command.hpp"
#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/pagetools/pagetools.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// Leaves the manager on top of the stack, where the callers address it by a relative or saved
// index.
void push_package_manager(lua_State* L) { call_activity(L, "getPackageManager", 0, 1); }

// Starts pm.getLaunchIntentForPackage(name) for the name on top (popped); nothing when the
// package has no launch intent.
void start_launch_intent(lua_State* L) {
  // The saved index lets the final lua_settop drop the name and everything above it, whether or
  // not an intent was started.
  int name = lua_gettop(L);
  push_package_manager(L);
  lua_pushvalue(L, name);
  call_method(L, -2, "getLaunchIntentForPackage", 1);
  if (!lua_isnil(L, -1)) call_activity(L, "startActivity", 1, 0);
  lua_settop(L, name - 1);
}

// Presence is decided by whether getPackageInfo raises: Android throws for an unknown package, and
// lua_pcall turns that into false. Any other error inside the protected function also reads as
// false.
int zh_is_installed(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushcfunction(L, [](lua_State* S) {
    push_package_manager(S);
    lua_pushvalue(S, 1);
    lua_pushinteger(S, 0);
    call_method(S, -3, "getPackageInfo", 2);
    return 0;
  });
  // The name becomes the protected function's only argument, so it sits at index 1 of that
  // function's own stack.
  lua_pushvalue(L, 1);
  lua_pushboolean(L, lua_pcall(L, 1, 0, 0) == LUA_OK);
  return 1;
}

int zh_open_app(lua_State* L) {
  luaL_checkany(L, 1);
  // start_launch_intent pops its operand and expects it on top, so it gets a copy even when the
  // script passed extra arguments.
  lua_pushvalue(L, 1);
  start_launch_intent(L);
  return 0;
}

// 启动应用(label): the first installed application, in the system's order, with that label.
int zh_start_by_label(lua_State* L) {
  std::string label = luax::to_text(L, 1);
  push_package_manager(L);
  int pm = lua_gettop(L);
  lua_pushinteger(L, 0);
  call_method(L, pm, "getInstalledApplications", 1);
  int apps = lua_gettop(L);
  call_method(L, apps, "size", 0);
  lua_Integer n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  // The Java list counts from 0, so three applications are read at 0, 1 and 2; an empty list
  // starts nothing.
  for (lua_Integer i = 0; i < n; ++i) {
    lua_pushinteger(L, i);
    call_method(L, apps, "get", 1);
    int app = lua_gettop(L);
    lua_pushvalue(L, pm);
    call_method(L, app, "loadLabel", 1);
    // The comparison is exact, including case and spaces.
    bool same = luax::to_text(L, -1) == label;
    lua_pop(L, 1);
    if (same) {
      lua_getfield(L, app, "packageName");
      // The search ends at the first matching label even if that package has no launch intent;
      // later applications with the same label are not tried.
      start_launch_intent(L);
      break;
    }
    // Drops the application object so the Lua stack does not grow with each round.
    lua_pop(L, 1);
  }
  return 0;
}

int zh_uninstall(lua_State* L) {
  push_uri_intent(L, "ACTION_DELETE", "package:" + luax::to_text(L, 1));
  start_intent(L);
  return 0;
}

// 安装app(path): the package file for the installer.
int zh_install(lua_State* L) {
  std::string path = luax::to_text(L, 1);
  push_static(L, "android.content.Intent", "ACTION_VIEW");
  construct(L, "android.content.Intent", 1);
  int intent = lua_gettop(L);
  push_static(L, "android.content.Intent", "FLAG_ACTIVITY_NEW_TASK");
  call_method(L, intent, "addFlags", 1, 0);
  push_shared_file_uri(L, path, intent);
  lua_pushliteral(L, "application/vnd.android.package-archive");
  // Data and type are set in one call because Android's setData clears the type and setType clears
  // the data.
  call_method(L, intent, "setDataAndType", 2, 0);
  lua_pushvalue(L, intent);
  start_intent(L);
  return 0;
}

// Intent(Settings.<action>) on top, with data "package:" + the app's own package when asked.
void push_settings_intent(lua_State* L, const char* action, bool own_data) {
  import(L, "android.provider.Settings");
  push_field(L, "Settings", action);
  if (own_data) {
    luax::push(L, "package:" + own_package(L));
    call_static(L, "android.net.Uri", "parse", 1);
  }
  // The argument count must match what was pushed: action and URI with own_data, otherwise the
  // action alone.
  construct(L, "android.content.Intent", own_data ? 2 : 1);
}

int zh_app_details(lua_State* L) {
  push_settings_intent(L, "ACTION_APPLICATION_DETAILS_SETTINGS", true);
  lua_pushinteger(L, 100);
  call_activity(L, "startActivityForResult", 2, 0);
  return 0;
}

// Hands the intent back to the script without starting it, unlike zh_app_list.
int zh_settings_intent(lua_State* L) {
  push_settings_intent(L, "ACTION_SETTINGS", false);
  return 1;
}

int zh_app_list(lua_State* L) {
  push_settings_intent(L, "ACTION_MANAGE_APPLICATIONS_SETTINGS", false);
  start_intent(L);
  return 0;
}

// 清除应用数据(): "pm clear" with the app's own package, the name quoted for the shell.
int zh_clear_data(lua_State* L) {
  std::string command = "pm clear " + pagetools::shell_quote_words(own_package(L));
  // Output and status are dropped, so the script gets no value whether the command succeeds or
  // fails.
  process::PipedResult result;
  (void)process::run_piped("sh", {"-c", command}, "", &result);
  return 0;
}

// 获取签名(ignored): the first signature of the app's own package, "" when it has none.
int zh_signature(lua_State* L) {
  push_package_manager(L);
  luax::push(L, own_package(L));
  lua_pushinteger(L, 64);
  call_method(L, -3, "getPackageInfo", 2);
  lua_getfield(L, -1, "signatures");
  // The nil test comes first so that lua_len is not applied to nil. lua_len pushes the length,
  // which is what the lua_pop below removes when there are signatures.
  if (lua_isnil(L, -1) || (lua_len(L, -1), lua_tointeger(L, -1)) == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  lua_pop(L, 1);
  // Java arrays start at 0, so this is the first element.
  lua_geti(L, -1, 0);
  call_method(L, -1, "toCharsString", 0);
  return 1;
}

const Function kFunctions[] = {
    {"安装判断", "是否安装APP", zh_is_installed},
    {"打开app", nullptr, zh_open_app},
    {"启动应用", nullptr, zh_start_by_label},
    {"卸载app", nullptr, zh_uninstall},
    {"安装app", nullptr, zh_install},
    {"打开应用详情", "设置权限", zh_app_details},
    {"打开系统设置", nullptr, zh_settings_intent},
    {"打开已下载软件列表", nullptr, zh_app_list},
    {"清除应用数据", nullptr, zh_clear_data},
    {"获取签名", nullptr, zh_signature},
};

}  // namespace

// Leaves the URI on top in both branches. The intent index is made absolute first because the
// pushes below would shift a relative one.
void push_shared_file_uri(lua_State* L, const std::string& path, int intent) {
  intent = lua_absindex(L, intent);
  if (sdk_int(L) >= 24) {
    push_activity(L);
    luax::push(L, own_package(L) + ".FileProvider");
    luax::push(L, path);
    construct(L, "java.io.File", 1);
    call_static(L, "androidx.core.content.FileProvider", "getUriForFile", 3);
    push_static(L, "android.content.Intent", "FLAG_GRANT_READ_URI_PERMISSION");
    call_method(L, intent, "addFlags", 1, 0);
  } else {
    luax::push(L, "file://" + path);
    call_static(L, "android.net.Uri", "parse", 1);
  }
}

void define_apps(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
