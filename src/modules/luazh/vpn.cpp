// The VPN monitor of `luazh`: a runtime thread that looks at the network interfaces once a
// second and calls the VPN or the no-VPN callback. The thread runs in an interpreter of its
// own, so the loop is the module "luazh.vpn" there, given the two callbacks (copied as
// functions without upvalues) and whether a VPN finishes the page.
#include <string>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// True when an interface that is up, with an address, is named "tun0" or "ppp0".
bool vpn_up(lua_State* L) {
  int top = lua_gettop(L);
  call_static(L, "java.net.NetworkInterface", "getNetworkInterfaces", 0);
  int all = lua_gettop(L);
  bool found = false;
  while (!found && !lua_isnil(L, all)) {
    call_method(L, all, "hasMoreElements", 0);
    bool more = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!more) break;
    call_method(L, all, "nextElement", 0);
    int n = lua_gettop(L);
    call_method(L, n, "isUp", 0);
    bool up = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (up) {
      call_method(L, n, "getInterfaceAddresses", 0);
      call_method(L, -1, "size", 0);
      bool addressed = lua_tointeger(L, -1) > 0;
      call_method(L, n, "getName", 0);
      std::string name = luax::to_text(L, -1);
      found = addressed && (name == "tun0" || name == "ppp0");
    }
    lua_settop(L, all);
  }
  lua_settop(L, top);
  return found;
}

// monitor(mode, vpn callback, no-VPN callback): never returns. The mode, "finish" or
// "watch", comes first: a thread drops all of its arguments when the first is false.
int monitor(lua_State* L) {
  lua_settop(L, 3);
  bool finish = luax::to_text(L, 1) == "finish";
  for (;;) {
    bool vpn = vpn_up(L);
    if (vpn && finish) {
      lua_getglobal(L, "activity");
      call_method(L, -1, "finish", 0, 0);
      lua_pop(L, 1);
    }
    int cb = vpn ? 2 : 3;
    if (lua_isfunction(L, cb)) {
      lua_pushvalue(L, cb);
      lua_call(L, 0, 0);
    }
    lua_pushinteger(L, 1000);
    call_static(L, "java.lang.Thread", "sleep", 1);
    lua_pop(L, 1);
  }
}

int luaopen_vpn(lua_State* L) {
  lua_pushcfunction(L, monitor);
  return 1;
}

// Starts the monitor thread with (vpn, none, finish).
void start_monitor(lua_State* L, int vpn, int none, bool finish) {
  lua_getglobal(L, "thread");
  const char kLoop[] = "return require('luazh.vpn')(...)";
  if (luaL_loadbuffer(L, kLoop, sizeof kLoop - 1, "=vpn monitor") != LUA_OK) lua_error(L);
  lua_pushstring(L, finish ? "finish" : "watch");
  for (int idx : {vpn, none}) {
    if (idx != 0 && lua_isfunction(L, idx))
      lua_pushvalue(L, idx);
    else
      lua_pushboolean(L, 0);
  }
  lua_call(L, 4, 0);
}

int zh_watch_vpn(lua_State* L) {
  lua_settop(L, 2);
  start_monitor(L, 1, 2, false);
  return 0;
}

int zh_forbid_vpn(lua_State* L) {
  start_monitor(L, 0, 0, true);
  return 0;
}

const Function kFunctions[] = {
    {"检测VPN状态", nullptr, zh_watch_vpn},
    {"禁止VPN", nullptr, zh_forbid_vpn},
};

}  // namespace

void define_vpn(lua_State* L) { define(L, kFunctions); }

KORVANE_MODULE("luazh.vpn", luaopen_vpn);

}  // namespace korvane::modules::luazh
