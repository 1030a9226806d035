// headless.animators(): the animators whose start() was called, oldest first.
#include "bridge/lua_bridge.hpp"
#include "modules/headless/headless.hpp"
#include "platform/records.hpp"

namespace korvane::modules {
namespace {

int headless_animators(lua_State* L) {
  const auto& list = platform::records().animators;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    bridge::lua::push_object(L, list[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

KORVANE_HEADLESS("animators", headless_animators);

}  // namespace
}  // namespace korvane::modules
