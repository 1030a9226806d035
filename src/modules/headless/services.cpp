// The `headless` readers and controls of the system services: wakeLocks(), downloads(),
// sms(), setNetwork(kind), setNetworkInterfaces(list), addContent(uri, row).
#include <algorithm>

#include "bridge/lua_bridge.hpp"
#include "luax/luax.hpp"
#include "modules/headless/headless.hpp"
#include "platform/records.hpp"
#include "platform/system_services.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;
using platform::records;

// Shows scripts the recorded state of the system services and lets them set the network and
// content records. The readers copy records into fresh Lua arrays, with set_value writing the
// fields kept as bridge::Value. The setters convert and check their Lua input first and change the
// records last, so a bad argument leaves the earlier state in place. The network interface list
// has a mutex of its own, held while it is replaced.
void set_value(lua_State* L, const char* key, const bridge::Value& v) {
  bl::push_value(L, v);
  lua_setfield(L, -2, key);
}

int headless_wake_locks(lua_State* L) {
  lua_newtable(L);
  // Counts only the locks still held, so skipped ones leave no holes: for held, released, held the
  // result has entries 1 and 2. The number of held locks is not known up front, so the table
  // starts without a size.
  lua_Integer n = 0;
  for (const bridge::Ref& lock : records().wake_locks) {
    int32_t level = 0;
    std::string tag;
    if (!platform::wake_lock_held(lock, &level, &tag)) continue;
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, level);
    lua_setfield(L, -2, "level");
    luax::push(L, tag);
    lua_setfield(L, -2, "tag");
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int headless_downloads(lua_State* L) {
  const auto& list = records().downloads;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& d = list[i];
    lua_createtable(L, 0, 6);
    set_value(L, "uri", d.uri);
    lua_pushinteger(L, d.allowed_network_types);
    lua_setfield(L, -2, "allowedNetworkTypes");
    set_value(L, "dirType", d.dir_type);
    set_value(L, "subPath", d.sub_path);
    set_value(L, "title", d.title);
    set_value(L, "notificationVisibility", d.notification_visibility);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_sms(lua_State* L) {
  const auto& list = records().sms;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& s = list[i];
    lua_createtable(L, 0, 5);
    set_value(L, "destinationAddress", s.destination);
    set_value(L, "scAddress", s.service_center);
    set_value(L, "text", s.text);
    set_value(L, "sentIntent", s.sent_intent);
    set_value(L, "deliveryIntent", s.delivery_intent);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// setNetwork(kind): "wifi", "mobile" or nil (none).
int headless_set_network(lua_State* L) {
  static const char* const kinds[] = {"wifi", "mobile", nullptr};
  // nil has to be handled before luaL_checkoption, which has no default here and would reject it.
  // An empty network string stands for none.
  if (lua_isnoneornil(L, 1)) {
    records().network.clear();
    return 0;
  }
  // luaL_checkoption returns the index of the matching entry, so "mobile" gives 1. An unknown word
  // raises an error before the assignment, and the old network stays.
  records().network = kinds[luaL_checkoption(L, 1, nullptr, kinds)];
  return 0;
}

// setNetworkInterfaces({{name = "wlan0", up = true, addresses = {"10.0.0.2"}}, ...})
int headless_set_network_interfaces(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  std::vector<platform::NetworkInterfaceRecord> list;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 1));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);
    if (!lua_istable(L, -1)) return luaL_error(L, "bad interface #%d (a table expected)", static_cast<int>(i));
    platform::NetworkInterfaceRecord r;
    lua_getfield(L, -1, "name");
    if (!lua_isstring(L, -1)) return luaL_error(L, "bad interface #%d (name expected)", static_cast<int>(i));
    r.name = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "up");
    // An interface is up unless told otherwise: a missing up gives true and up = false gives
    // false. By Lua's rules 0 counts as true.
    r.up = lua_isnil(L, -1) || lua_toboolean(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "addresses");
    // Any value that is not a table, nil included, leaves the interface without addresses.
    if (lua_istable(L, -1)) {
      lua_Integer m = static_cast<lua_Integer>(lua_rawlen(L, -1));
      for (lua_Integer k = 1; k <= m; ++k) {
        lua_rawgeti(L, -1, k);
        if (!lua_isstring(L, -1)) return luaL_error(L, "bad address #%d of interface #%d", static_cast<int>(k), static_cast<int>(i));
        r.addresses.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
      }
    }
    // Drops the addresses value and the interface table together, so each round starts with the
    // stack at the same height.
    lua_pop(L, 2);
    list.push_back(std::move(r));
  }
  // Locked only once the list is complete, so the mutex covers just the move and no Lua error can
  // be raised while it is held.
  std::lock_guard<std::mutex> lock(records().network_interfaces_mu);
  records().network_interfaces = std::move(list);
  return 0;
}

// addContent(uri, row): row maps column names to texts; columns come in name order.
int headless_add_content(lua_State* L) {
  // luaL_tolstring also takes objects with a __tostring metamethod, not just strings. It pushes
  // its result, which is copied into uri before the pop.
  std::string uri(luaL_tolstring(L, 1, nullptr));
  lua_pop(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  std::vector<std::pair<std::string, std::string>> row;
  lua_pushnil(L);
  while (lua_next(L, 2) != 0) {
    if (lua_type(L, -2) != LUA_TSTRING || !lua_isstring(L, -1))
      return luaL_error(L, "bad row (column names to texts expected)");
    row.emplace_back(lua_tostring(L, -2), lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  std::sort(row.begin(), row.end());
  // The first row for a uri creates its list; later calls append, so rows stay in the order they
  // were added.
  records().content[uri].push_back(std::move(row));
  return 0;
}

KORVANE_HEADLESS("wakeLocks", headless_wake_locks);
KORVANE_HEADLESS("downloads", headless_downloads);
KORVANE_HEADLESS("sms", headless_sms);
KORVANE_HEADLESS("setNetwork", headless_set_network);
KORVANE_HEADLESS("setNetworkInterfaces", headless_set_network_interfaces);
KORVANE_HEADLESS("addContent", headless_add_content);

}  // namespace
}  // namespace korvane::modules
