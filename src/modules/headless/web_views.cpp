// headless.webCalls(webView) and headless.setHitTestResult(webView, type, extra).
#include "bridge/lua_bridge.hpp"
#include "luax/luax.hpp"
#include "modules/headless/headless.hpp"
#include "platform/web_view.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Fetches the native view behind a script argument for both functions below. A null object fails
// the cast just as one of another class does, so either raises the argument error, which does not
// return. The reference owns nothing.
platform::WebView& check_web_view(lua_State* L, int arg) {
  auto* w = dynamic_cast<platform::WebView*>(bl::to_object(L, arg).get());
  if (w == nullptr) luaL_argerror(L, arg, "WebView expected");
  return *w;
}

// webCalls(view): {method, args = {...}} per navigation call carried out, oldest first.
int headless_web_calls(lua_State* L) {
  const auto& calls = check_web_view(L, 1).calls;
  lua_createtable(L, static_cast<int>(calls.size()), 0);
  for (size_t i = 0; i < calls.size(); ++i) {
    lua_createtable(L, 0, 2);
    luax::push(L, calls[i].method);
    lua_setfield(L, -2, "method");
    lua_createtable(L, static_cast<int>(calls[i].args.size()), 0);
    for (size_t k = 0; k < calls[i].args.size(); ++k) {
      bl::push_value(L, calls[i].args[k]);
      // Shifts from C++ indexes to Lua's, which start at 1, so args[0] lands in slot 1; the store
      // also pops the value, leaving the args table on top for the next round.
      lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
    }
    lua_setfield(L, -2, "args");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int headless_set_hit_test_result(lua_State* L) {
  platform::WebView& w = check_web_view(L, 1);
  w.hit_type = static_cast<int32_t>(luaL_checkinteger(L, 2));
  // Written on each call, so leaving out extra clears an earlier one. Absent or nil gives a
  // default Value, not an empty string; a number is accepted as text, 7 becoming "7".
  w.hit_extra = lua_isnoneornil(L, 3) ? bridge::Value() : bridge::Value(std::string(luaL_checkstring(L, 3)));
  return 0;
}

KORVANE_HEADLESS("webCalls", headless_web_calls);
KORVANE_HEADLESS("setHitTestResult", headless_set_hit_test_result);

}  // namespace
}  // namespace korvane::modules
