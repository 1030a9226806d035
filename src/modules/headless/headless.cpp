// The module `headless`: what tests and tools observe of the simulated platform and how they
// drive the UI loop. run(ms), idle([max_ms]), toasts(), dialogs(), intents(), clipboard(),
// window().
#include "modules/headless/headless.hpp"

#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "host/runtime.hpp"
#include "luax/registry.hpp"
#include "platform/content.hpp"
#include "platform/records.hpp"
#include "platform/view_tree.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Builds the table that a script gets as the headless module and holds the functions that belong
// to it directly. The record readers copy into fresh Lua tables, so a script that edits a result
// does not alter the records. The two loop drivers go through run_guarded, which turns a C++
// exception into a Lua error. Functions from other files arrive through FunctionRegistration
// objects that fill one shared list, and luaopen_headless adds that list after its own functions.
int headless_run(lua_State* L) {
  lua_Integer ms = luaL_checkinteger(L, 1);
  headless::run_guarded(L, [ms] { host::Runtime::current().looper().run_for(ms); });
  return 0;
}

int headless_idle(lua_State* L) {
  std::optional<int64_t> bound;
  // With nil or no argument the bound stays empty and reaches loop() that way; any other value
  // must convert to an integer or the call fails before the loop starts.
  if (!lua_isnoneornil(L, 1)) bound = luaL_checkinteger(L, 1);
  auto outcome = host::Looper::Outcome::kIdle;
  headless::run_guarded(L, [&] { outcome = host::Runtime::current().looper().loop(bound); });
  lua_pushboolean(L, outcome == host::Looper::Outcome::kIdle);
  return 1;
}

int headless_toasts(lua_State* L) {
  const auto& list = platform::records().toasts;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  // Records count from 0 and Lua arrays from 1, so toast 0 lands at [1]. The lua_rawseti that ends
  // each round pops the entry, which puts the outer table back on top.
  for (size_t i = 0; i < list.size(); ++i) {
    lua_createtable(L, 0, 6);
    lua_pushstring(L, list[i].text.c_str());
    lua_setfield(L, -2, "text");
    lua_pushinteger(L, list[i].duration);
    lua_setfield(L, -2, "duration");
    lua_pushinteger(L, list[i].gravity);
    lua_setfield(L, -2, "gravity");
    lua_pushinteger(L, list[i].x);
    lua_setfield(L, -2, "x");
    lua_pushinteger(L, list[i].y);
    lua_setfield(L, -2, "y");
    bl::push_object(L, list[i].view);
    lua_setfield(L, -2, "view");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_dialogs(lua_State* L) {
  const auto& list = platform::records().dialogs;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    bl::push_object(L, list[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_intents(lua_State* L) {
  const auto& list = platform::records().intents;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    lua_createtable(L, 0, 2);
    bl::push_object(L, list[i].intent);
    lua_setfield(L, -2, "intent");
    lua_pushinteger(L, list[i].request_code);
    lua_setfield(L, -2, "requestCode");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_clipboard(lua_State* L) {
  lua_pushstring(L, platform::records().clipboard.c_str());
  return 1;
}

// When the registry holds no Activity, a null reference is pushed. The context value stays below
// the result on the stack; returning 1 hands back only the top.
int headless_window(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref ctx = bl::to_object(L, -1);
  auto* activity = dynamic_cast<platform::Activity*>(ctx.get());
  bl::push_object(L, activity ? activity->content_view() : nullptr);
  return 1;
}

// tree(view): the indented text of a view tree.
int headless_tree(lua_State* L) {
  bridge::Ref view = bl::to_object(L, 1);
  luaL_argcheck(L, view != nullptr, 1, "view expected");
  std::string text = platform::view_tree(view);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int luaopen_headless(lua_State* L) {
  static const luaL_Reg fns[] = {{"run", headless_run},           {"idle", headless_idle},
                                 {"toasts", headless_toasts},     {"dialogs", headless_dialogs},
                                 {"intents", headless_intents},   {"clipboard", headless_clipboard},
                                 {"window", headless_window},     {"tree", headless_tree},
                                 {nullptr, nullptr}};
  const auto& more = headless::registered_functions();
  // The size is just a preallocation hint. fns has 9 entries with its terminator, so 20 registered
  // functions would ask for 29 slots.
  lua_createtable(L, 0, static_cast<int>(sizeof fns / sizeof fns[0] + more.size()));
  luaL_setfuncs(L, fns, 0);
  // Runs after luaL_setfuncs, so a registered function that shares a name with one in fns replaces
  // it, and among equal names the last registered wins.
  for (const luaL_Reg& r : more) {
    lua_pushcfunction(L, r.func);
    lua_setfield(L, -2, r.name);
  }
  return 1;
}

}  // namespace

namespace headless {
namespace {
// A function-local static is built on the first call, so registrations in other source files can
// append to it whatever order static initialisation takes. A vector at namespace scope might not
// be constructed yet.
std::vector<luaL_Reg>& functions() {
  static std::vector<luaL_Reg> list;
  return list;
}
}  // namespace

// Keeps the name pointer without copying the text, so the name must live as long as the list, as a
// string literal does.
FunctionRegistration::FunctionRegistration(const char* name, lua_CFunction fn) {
  functions().push_back({name, fn});
}

const std::vector<luaL_Reg>& registered_functions() { return functions(); }
}  // namespace headless

KORVANE_MODULE("headless", luaopen_headless);

}  // namespace korvane::modules
