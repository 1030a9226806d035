// The `qq` module: login through the installed QQ app. Login starts the app's authorisation
// activity with an explicit intent for a result (request code 1726); the global
// onActivityResult that loading the module installs takes that result and answers the
// login's callback once: 200 and the openid, or a negative code with its fixed message.
// One login is pending at a time; a new one replaces it. Runs on the activity's UI thread.
#include <string>

#include "luax/json.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

constexpr int kRequestCode = 1726;
constexpr int kResultOk = -1;  // Activity.RESULT_OK
constexpr char kPackage[] = "com.tencent.mobileqq";
constexpr char kActivity[] = "com.tencent.open.agent.AgentActivity";
constexpr char kPendingKey[] = "korvane.qq.pending";  // registry: the pending callback

enum Code { kFailed = -1, kNotInstalled = -2, kBadJson = -3, kNoAppId = -4 };

const char* message_of(int code) {
  switch (code) {
    case kFailed: return "登录失败或用户取消";
    case kNotInstalled: return "QQ未安装";
    case kBadJson: return "JSON解析失败";
    default: return "无效参数: appeid不能为空";
  }
}

// Calls the function at fn with (code, value); value is the code's message when null.
void answer(lua_State* L, int fn, int code, const char* value = nullptr) {
  lua_pushvalue(L, fn);
  lua_pushinteger(L, code);
  lua_pushstring(L, value ? value : message_of(code));
  lua_call(L, 2, 0);
}

int is_installed_step(lua_State* L) {
  // 1: the activity
  call_method(L, 1, "getPackageManager", 0);
  lua_pushstring(L, kPackage);
  lua_pushinteger(L, 0);
  call_method(L, -3, "getPackageInfo", 2);
  return 0;
}

bool qq_installed(lua_State* L, int activity) {
  lua_pushcfunction(L, is_installed_step);
  lua_pushvalue(L, activity);
  bool ok = lua_pcall(L, 1, 0, 0) == LUA_OK;
  if (!ok) lua_pop(L, 1);
  return ok;
}

// Login(appid, callback)
int qq_login(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_isfunction(L, 2)) return 0;
  // An absent id is no id: it is not sent as the text "nil".
  std::string id;
  if (!lua_isnil(L, 1)) {
    size_t len = 0;
    const char* s = luaL_tolstring(L, 1, &len);
    id.assign(s, len);
    lua_pop(L, 1);
  }
  if (id.empty()) {
    answer(L, 2, kNoAppId);
    return 0;
  }
  push_host_context(L);  // 3
  if (lua_isnil(L, 3)) return luaL_error(L, "qq.Login needs an activity");
  construct(L, "android.os.Bundle", 0);  // 4: key_params
  lua_pushliteral(L, "format");
  lua_pushliteral(L, "json");
  call_method(L, 4, "putString", 2, 0);
  lua_pushliteral(L, "client_id");
  luax::push(L, id);
  call_method(L, 4, "putString", 2, 0);
  construct(L, "android.os.Bundle", 0);  // 5: the extras
  lua_pushliteral(L, "key_params");
  lua_pushvalue(L, 4);
  call_method(L, 5, "putBundle", 2, 0);
  const std::pair<const char*, std::string> texts[] = {
      {"appeid", id}, {"key_request_code", "11101"}, {"key_action", "action_login"}};
  for (const auto& [key, value] : texts) {
    lua_pushstring(L, key);
    luax::push(L, value);
    call_method(L, 5, "putString", 2, 0);
  }
  construct(L, "android.content.Intent", 0);  // 6
  lua_pushvalue(L, 5);
  call_method(L, 6, "putExtras", 1, 0);
  lua_pushliteral(L, "appeid");
  luax::push(L, id);
  call_method(L, 3, "setSharedData", 2, 0);
  if (!qq_installed(L, 3)) {
    answer(L, 2, kNotInstalled);
    return 0;
  }
  lua_pushstring(L, kPackage);
  lua_pushstring(L, kActivity);
  call_method(L, 6, "setClassName", 2, 0);
  lua_pushvalue(L, 2);
  lua_setfield(L, LUA_REGISTRYINDEX, kPendingKey);  // replaces a pending login
  lua_pushvalue(L, 6);
  lua_pushinteger(L, kRequestCode);
  call_method(L, 3, "startActivityForResult", 2, 0);
  return 0;
}

// onActivityResult(requestCode, resultCode, data)
int qq_on_activity_result(lua_State* L) {
  lua_settop(L, 3);
  if (!lua_isinteger(L, 1) || lua_tointeger(L, 1) != kRequestCode) return 0;
  lua_getfield(L, LUA_REGISTRYINDEX, kPendingKey);  // 4
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kPendingKey);
  if (!lua_isfunction(L, 4)) return 0;
  bool ok = lua_isinteger(L, 2) && lua_tointeger(L, 2) == kResultOk;
  if (!ok || lua_isnil(L, 3)) {
    answer(L, 4, kFailed);
    return 0;
  }
  lua_pushliteral(L, "key_response");
  call_method(L, 3, "getStringExtra", 1);  // 5
  if (!lua_isstring(L, 5)) {
    answer(L, 4, kFailed);
    return 0;
  }
  if (!luax::decode_json(L, luax::to_view(L, 5)).ok() || lua_isnil(L, -1)) {
    answer(L, 4, kBadJson);
    return 0;
  }
  int decoded = lua_gettop(L);
  push_host_context(L);
  lua_pushliteral(L, "appeid");
  call_method(L, -2, "getSharedData", 1);
  bool has_appid = !lua_isnil(L, -1);
  if (lua_istable(L, decoded)) lua_getfield(L, decoded, "openid");
  else lua_pushnil(L);
  int openid = lua_gettop(L);
  // A reply without an openid (or a store that lost the id) is a failed login, answered too.
  if (!has_appid || lua_isnil(L, openid)) {
    answer(L, 4, kFailed);
    return 0;
  }
  lua_pushvalue(L, 4);
  lua_pushinteger(L, 200);
  lua_pushvalue(L, openid);
  lua_call(L, 2, 0);
  return 0;
}

const luaL_Reg kFunctions[] = {{"Login", qq_login}, {nullptr, nullptr}};

int luaopen_qq(lua_State* L) {
  lua_pushcfunction(L, qq_on_activity_result);
  lua_setglobal(L, "onActivityResult");
  luaL_newlib(L, kFunctions);
  return 1;
}

}  // namespace

KORVANE_MODULE("qq", luaopen_qq);

}  // namespace korvane::modules
