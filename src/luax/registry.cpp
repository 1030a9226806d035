/*
 * Collects registrations in two process-wide lists and replays them, in order of registration, on
 * each Lua state given to install_builtins.
 */
#include "luax/registry.hpp"

namespace korvane::luax {
namespace {

std::vector<ModuleDef>& modules() {
  // Built on first use, so a registration made during another file's static initialisation finds
  // the list ready.
  static std::vector<ModuleDef> list;
  return list;
}

std::vector<Extension>& extensions() {
  static std::vector<Extension> list;
  return list;
}

}  // namespace

ModuleRegistration::ModuleRegistration(const char* name, lua_CFunction open) {
  modules().push_back({name, open});
}

ExtensionRegistration::ExtensionRegistration(Extension ext) { extensions().push_back(ext); }

const std::vector<ModuleDef>& registered_modules() { return modules(); }

void install_builtins(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  for (const ModuleDef& m : modules()) {
    // This only stores the opener; it runs at the first require.
    lua_pushcfunction(L, m.open);
    lua_setfield(L, -2, m.name);
  }
  lua_pop(L, 1);
  for (Extension ext : extensions()) ext(L);
}

}  // namespace korvane::luax
