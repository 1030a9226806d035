// Clipboard, overlay permission and battery optimisation requests of `luazh`.
#include <string>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// Without a clipboard service the script gets an empty string; otherwise the result of getText is
// returned as it comes, with no conversion here.
int zh_clipboard_text(lua_State* L) {
  push_service(L, "CLIPBOARD_SERVICE");
  if (lua_isnil(L, -1)) {
    lua_pushliteral(L, "");
    return 1;
  }
  call_method(L, -1, "getText", 0);
  return 1;
}

int zh_clipboard_write(lua_State* L) {
  std::string text = luax::to_text(L, 1);
  push_service(L, "CLIPBOARD_SERVICE");
  luax::push(L, text);
  // The text lies above the service, so the service is at -2.
  call_method(L, -2, "setText", 1, 0);
  return 0;
}

// Intent(Settings.<action>, "package:" + the app's own package) on top.
void push_own_settings(lua_State* L, const char* action) {
  import(L, "android.provider.Settings");
  // The constructor takes its two arguments in push order, so the action must go on the stack
  // before the Uri.
  push_field(L, "Settings", action);
  luax::push(L, "package:" + own_package(L));
  call_static(L, "android.net.Uri", "parse", 1);
  construct(L, "android.content.Intent", 2);
}

int zh_can_overlay(lua_State* L) {
  // Settings.canDrawOverlays exists from API 23 on; below that the answer is true without asking
  // the system.
  if (sdk_int(L) < 23) {
    lua_pushboolean(L, 1);
    return 1;
  }
  import(L, "android.provider.Settings");
  push_field(L, "Settings", "canDrawOverlays");
  push_activity(L);
  lua_call(L, 1, 1);
  return 1;
}

int zh_ask_overlay(lua_State* L) {
  push_own_settings(L, "ACTION_MANAGE_OVERLAY_PERMISSION");
  // The second argument of startActivityForResult is the request code, which comes back with the
  // activity's result.
  lua_pushinteger(L, 100);
  call_activity(L, "startActivityForResult", 2, 0);
  return 0;
}

int zh_ignore_battery(lua_State* L) {
  if (sdk_int(L) < 23) return 0;
  push_service(L, "POWER_SERVICE");
  luax::push(L, own_package(L));
  call_method(L, -2, "isIgnoringBatteryOptimizations", 1);
  // An app that is already exempt gets no request, so calling this again after consent shows
  // nothing.
  if (lua_toboolean(L, -1)) return 0;
  push_own_settings(L, "ACTION_REQUEST_IGNORE_BATTERY_OPTIMIZATIONS");
  start_intent(L);
  return 0;
}

const Function kFunctions[] = {
    {"获取剪切板", nullptr, zh_clipboard_text},
    {"写入剪切板", nullptr, zh_clipboard_write},
    {"判断悬浮窗权限", nullptr, zh_can_overlay},
    {"获取悬浮窗权限", nullptr, zh_ask_overlay},
    {"ignoreBatteryOptimization", nullptr, zh_ignore_battery},
};

}  // namespace

void define_system(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
