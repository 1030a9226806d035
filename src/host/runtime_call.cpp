/*
 * Carries work and its results across interpreters without letting a Lua error or a C++ exception
 * escape to the caller's thread. The source is pushed and values are copied inside run_protected,
 * while script functions run through call_and_capture, which adds a traceback and reports failures
 * itself. A callback is resolved to its interpreter's home when it is made; deliver later posts to
 * that home, and the posted job rebuilds the arguments there and makes the call.
 */
#include "host/runtime_call.hpp"

#include "bridge/lua_bridge.hpp"
#include "bridge/object.hpp"
#include "host/chunk_loader.hpp"
#include "luax/luax.hpp"

namespace korvane::host {
namespace {

int protected_step(lua_State* L) {
  auto* f = static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(L, 1));
  // With the pointer gone, f sees just its own values from index 1, and whatever it leaves becomes
  // the results.
  lua_remove(L, 1);
  std::string err;
  try {
    (*f)(L);
    return lua_gettop(L);
  } catch (const std::exception& e) {
    // Lua errors of a C++-built interpreter are not std::exceptions, so they pass through.
    err = e.what();
  }
  // Raised outside the catch block, so the exception object is destroyed first. The "%s" format
  // keeps percent signs in the message from being read as directives.
  return luaL_error(L, "%s", err.c_str());
}

}  // namespace

// Raises Lua errors, so call it inside run_protected. "/a/b.lua" is loaded as a file, while "x =
// 1" is loaded as text and also serves as its own chunk name.
void push_source(lua_State* L, const CopiedValues& src) {
  if (src.empty()) luaL_error(L, "nothing to run");
  if (!src.is_string(0)) {
    src.push(L, 0);
    if (!lua_isfunction(L, -1)) luaL_error(L, "not a function, file or source text");
    return;
  }
  const std::string& s = src.string_at(0);
  int rc;
  if (!s.empty() && s[0] == '/') rc = load_file(L, s.c_str(), "bt");
  else rc = load_chunk(L, s, s.c_str(), "bt");
  if (rc != LUA_OK) lua_error(L);
}

Status run_protected(lua_State* L, int nargs, const std::function<void(lua_State*)>& f) {
  // With 5 values and nargs 2, base is 3: the step goes to 4, the pointer to f to 5 and the
  // arguments to 6 and 7. Passing f by address is enough because the call ends before this
  // function returns.
  int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, protected_step);
  lua_insert(L, base + 1);
  lua_pushlightuserdata(L, const_cast<std::function<void(lua_State*)>*>(&f));
  lua_insert(L, base + 2);
  if (lua_pcall(L, nargs + 1, LUA_MULTRET, 0) == LUA_OK) return Status::Ok();
  std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object)";
  lua_pop(L, 1);
  return Status::InvalidArgument(msg);
}

bool call_and_capture(lua_State* L, int nargs, CopiedValues* results, const std::string& where) {
  int base = lua_gettop(L) - nargs;  // the function
  lua_pushcfunction(L, luax::traceback_handler);
  lua_insert(L, base);
  int rc = lua_pcall(L, nargs, LUA_MULTRET, base);
  if (rc != LUA_OK) {
    report_error(where, lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object)");
    // Drops the handler along with the error, leaving what was below the function.
    lua_settop(L, base - 1);
    return false;
  }
  int n = lua_gettop(L) - base;
  Status st = Status::Ok();
  if (results != nullptr && n > 0) {
    // Copying runs protected as well, so an error in it is reported like one from the call. The
    // stack is cleared at the end because the values now live in results and none should return to
    // L.
    st = run_protected(L, n, [&](lua_State* S) {
      results->capture(S, 1, n);
      lua_settop(S, 0);
    });
  }
  lua_settop(L, base - 1);
  if (!st.ok()) report_error(where, st.message());
  return st.ok();
}

Callback make_callback(const bridge::Value& v) {
  if (v.is_null()) return {};
  bridge::Ref fn = v.object_or_null();
  lua_State* L = bridge::lua::push_script_value(fn);
  if (L == nullptr) bridge::throw_java("java.lang.IllegalArgumentException", "the callback must be a function");
  // Tested before the pop, and popped before any throw, to leave the script's stack balanced.
  bool is_function = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!is_function) bridge::throw_java("java.lang.IllegalArgumentException", "the callback must be a function");
  std::shared_ptr<Home> home = home_of(L);
  if (!home)
    bridge::throw_java("java.lang.IllegalStateException",
                       "no looper to call back on: start tasks from the UI thread or a runtime thread");
  return {std::move(home), std::move(fn)};
}

void deliver(Callback cb, std::shared_ptr<const CopiedValues> values, Hold hold, std::string where) {
  // Returning here drops hold, so a task without a callback still lets the loop go.
  if (cb.empty()) return;
  std::shared_ptr<Home> home = cb.home;
  home->post([fn = std::move(cb.fn), values = std::move(values), hold = std::move(hold),
              where = std::move(where)](lua_State* L) mutable {
    luax::StackGuard guard(L);
    bridge::lua::push_object(L, fn);
    int top = lua_gettop(L);
    Status st = run_protected(L, 0, [&](lua_State* S) {
      if (values) values->push_all(S);
    });
    if (!st.ok()) report_error(where, st.message());
    // The function sits at top, so the values above it are its arguments: top 3 and a stack of 5
    // give 2.
    call_and_capture(L, lua_gettop(L) - top, nullptr, where);
    fn.reset();  // the script object goes on the thread that owns it
    hold.reset();
  });
}

}  // namespace korvane::host
