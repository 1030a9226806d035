// `headless` readers of what activities were asked: broadcasts(), pages(), transitions(),
// movedToBack(), recreations(); and deliverResult(requestCode, resultCode, intent), which
// hands a result to the activity's onActivityResult as Android does.
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "host/runtime.hpp"
#include "modules/headless/headless.hpp"
#include "platform/content.hpp"
#include "platform/records.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;
using platform::records;

// Builds a new table on each call, so a script that adds or removes entries does not alter the
// recorded list.
int headless_broadcasts(lua_State* L) {
  const auto& list = records().broadcasts;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    bl::push_object(L, list[i]);
    // Shifts the zero-based C++ index to Lua's one-based one: list[0] becomes entry 1, and
    // recorded order is kept.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_pages(lua_State* L) {
  const auto& list = records().pages;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    lua_createtable(L, 0, 2);
    // The length is passed explicitly, so a name containing a zero byte is not cut short.
    lua_pushlstring(L, list[i].name.data(), list[i].name.size());
    lua_setfield(L, -2, "name");
    bl::push_value(L, list[i].arg);
    lua_setfield(L, -2, "arg");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// Turns each recorded pair into a table with named fields: a first pair of (3, 4) is read in the
// script as t[1].enter == 3 and t[1].exit == 4.
int headless_transitions(lua_State* L) {
  const auto& list = records().transitions;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, list[i].first);
    lua_setfield(L, -2, "enter");
    lua_pushinteger(L, list[i].second);
    lua_setfield(L, -2, "exit");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_moved_to_back(lua_State* L) {
  const auto& list = records().moved_to_back;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    // A false entry is still a value, unlike nil, so the array has no holes and its length equals
    // the number of records.
    lua_pushboolean(L, list[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_recreations(lua_State* L) {
  lua_pushinteger(L, records().recreations);
  return 1;
}

// deliverResult(requestCode, resultCode, intent): calls the activity's onActivityResult now
// on the UI thread (posted to it from another thread); true when the script has one.
int headless_deliver_result(lua_State* L) {
  lua_Integer request = luaL_checkinteger(L, 1);
  lua_Integer result = luaL_checkinteger(L, 2);
  bridge::Ref intent = bl::to_object(L, 3);
  // A null reference is accepted only if the argument was nil or left out; another value that
  // yields no object is an argument error.
  luaL_argcheck(L, intent != nullptr || lua_isnoneornil(L, 3), 3, "intent or nil expected");
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref ctx = bl::to_object(L, -1);
  lua_pop(L, 1);
  auto activity = std::dynamic_pointer_cast<platform::Activity>(ctx);
  // The cast gives null both for a missing context and for one of another type, so this one test
  // covers both.
  if (!activity) return luaL_error(L, "deliverResult: the host context is no activity");
  std::vector<bridge::Value> args = {bridge::Value(static_cast<int64_t>(request)),
                                     bridge::Value(static_cast<int64_t>(result)), bridge::Value(intent)};
  host::Looper& looper = host::Runtime::current().looper();
  if (!looper.on_ui_thread()) {
    // Captures by value because the posted function may run after this one has returned: the
    // shared pointer keeps the activity alive and the arguments are copied.
    looper.post([activity, args] {
      if (activity->call_script) activity->call_script("onActivityResult", args);
    });
    // Here true means only that the call was posted. Whether the script has a handler is not known
    // yet, and the handler's result does not reach this caller.
    lua_pushboolean(L, 1);
    return 1;
  }
  std::string error;
  bool called = false;
  try {
    // An empty call_script short-circuits to false, so an activity without a script hook reports
    // false instead of throwing.
    called = activity->call_script && activity->call_script("onActivityResult", args);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Raised outside the catch block, as the error leaves this function by a jump or throw of Lua's
  // own.
  if (!error.empty()) return luaL_error(L, "%s", error.c_str());
  lua_pushboolean(L, called);
  return 1;
}

// The string is the name scripts use, and it can differ in style from the C++ function, as
// movedToBack does below.
KORVANE_HEADLESS("broadcasts", headless_broadcasts);
KORVANE_HEADLESS("pages", headless_pages);
KORVANE_HEADLESS("transitions", headless_transitions);
KORVANE_HEADLESS("movedToBack", headless_moved_to_back);
KORVANE_HEADLESS("recreations", headless_recreations);
KORVANE_HEADLESS("deliverResult", headless_deliver_result);

}  // namespace
}  // namespace korvane::modules
