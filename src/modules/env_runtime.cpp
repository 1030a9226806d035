// thread, task and timer: the environment helpers that hand work to the host runtime's
// thread, task and timer. The script support object they pass is the host context.
#include <cmath>
#include <limits>
#include <string>

#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "host/runtime_facilities.hpp"
#include "luax/luax.hpp"
#include "modules/env_dump.hpp"
#include "modules/import_state.hpp"
#include "platform/async_task.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

bridge::Ref host_context(lua_State* L) {
  if (push_import_state(L) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  } else {
    lua_getfield(L, -1, "context");
    lua_remove(L, -2);
  }
  bridge::Ref ctx = bl::to_object(L, -1);
  lua_pop(L, 1);
  return ctx;
}

// A relative path: a first character other than '/', then at least one more character, all
// letters, digits, '.', '/', '_' or '-'.
bool looks_like_relative_path(std::string_view s) {
  if (s.size() < 2 || s[0] == '/') return false;
  for (size_t i = 1; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '.' && c != '/' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string script_dir(const bridge::Ref& ctx) {
  if (ctx) {
    bridge::Value v = bridge::call(ctx, "getScriptDir", {});
    if (v.kind() == bridge::Value::Kind::kString) return v.as_string();
  }
  return host::Runtime::current().config().device.script_dir;
}

// A number of milliseconds: integers as they are, reals cut toward zero and held within the
// 64-bit range (a cast of a larger real is undefined and came out as a negative delay).
int64_t milliseconds(lua_State* L, int idx) {
  if (lua_isinteger(L, idx)) return static_cast<int64_t>(lua_tointeger(L, idx));
  double d = static_cast<double>(luaL_checknumber(L, idx));
  if (std::isnan(d)) return 0;
  if (d >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (d < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// The copied src of thread, task and timer: a string or a function.
host::CopiedValues source_at(lua_State* L, int idx, const char* what) {
  int t = lua_type(L, idx);
  if (t != LUA_TSTRING && t != LUA_TFUNCTION) luaL_argerror(L, idx, what);
  host::CopiedValues src;
  src.capture(L, idx);
  return src;
}

host::CopiedValues copy_range(lua_State* L, int first, int last) {
  host::CopiedValues args;
  if (last >= first) args.capture(L, first, last - first + 1);
  return args;
}

// Runs f, turning C++ exceptions (Java exceptions among them) into script errors.
template <typename F>
int guarded(lua_State* L, F f) {
  std::string err;
  try {
    bl::push_object(L, f());
    return 1;
  } catch (const std::exception& e) {
    err = e.what();
  }
  return luaL_error(L, "%s", err.c_str());
}

}  // namespace

int env_thread(lua_State* L) {
  int n = lua_gettop(L);
  luaL_checkany(L, 1);
  bridge::Ref ctx = host_context(L);
  host::CopiedValues src;
  if (lua_type(L, 1) == LUA_TSTRING) {
    std::string s(luax::to_view(L, 1));
    if (looks_like_relative_path(s)) {
      std::string dir;
      try {
        dir = script_dir(ctx);
      } catch (const std::exception& e) {
        return luaL_error(L, "%s", e.what());
      }
      s = dir + "/" + s + (s.ends_with(".lua") ? "" : ".lua");
    }
    src.add_string(std::move(s));
  } else {
    src = source_at(L, 1, "script path, source text or function expected");
  }
  host::CopiedValues args = n >= 2 && lua_toboolean(L, 2) ? copy_range(L, 2, n) : host::CopiedValues();
  return guarded(L, [&] {
    auto t = bridge::make<host::RuntimeThread>(ctx, std::move(src), true, std::move(args));
    t->start();
    return t;
  });
}

int env_task(lua_State* L) {
  int n = lua_gettop(L);
  luaL_checkany(L, 1);
  int cb = n >= 2 ? n : 0;
  if (cb != 0 && !lua_isnil(L, cb)) luaL_checktype(L, cb, LUA_TFUNCTION);
  bool delay = lua_type(L, 1) == LUA_TNUMBER;
  host::CopiedValues src;
  if (!delay) src = source_at(L, 1, "function, source text or delay expected");
  host::CopiedValues args = copy_range(L, 2, n - 1);
  bridge::Ref ctx = host_context(L);
  bridge::Value callback = cb != 0 && !lua_isnil(L, cb) ? bl::to_java_any(L, cb) : bridge::Value();
  int64_t ms = delay ? milliseconds(L, 1) : 0;
  return guarded(L, [&] {
    host::Callback c = host::make_callback(callback);
    auto t = delay ? bridge::make<host::RuntimeTask>(ctx, ms, std::move(c))
                   : bridge::make<host::RuntimeTask>(ctx, std::move(src), std::move(c));
    t->execute_on(platform::thread_pool_executor(), std::move(args));
    return t;
  });
}

int env_timer(lua_State* L) {
  int n = lua_gettop(L);
  host::CopiedValues src = source_at(L, 1, "function expected");
  int64_t d = milliseconds(L, 2);
  int64_t p = milliseconds(L, 3);
  host::CopiedValues args = copy_range(L, 4, n);
  bridge::Ref ctx = host_context(L);
  return guarded(L, [&] {
    auto t = bridge::make<host::RuntimeTimer>(ctx, std::move(src), std::move(args));
    t->start(d, p);
    return t;
  });
}

}  // namespace korvane::modules
