// Static registration of built-in Lua modules and of library extensions. Each module file
// registers itself with KORVANE_MODULE; every new interpreter gets all of them in
// package.preload, and every registered extension runs once on it. Registration happens
// during static initialisation; the lists are read-only afterwards.
#pragma once

#include <lua.hpp>

#include <vector>

namespace korvane::luax {

struct ModuleDef {
  const char* name;
  lua_CFunction open;
};

using Extension = void (*)(lua_State* L);

struct ModuleRegistration {
  ModuleRegistration(const char* name, lua_CFunction open);
};

struct ExtensionRegistration {
  explicit ExtensionRegistration(Extension ext);
};

const std::vector<ModuleDef>& registered_modules();

// Puts every registered module into package.preload and runs every extension.
void install_builtins(lua_State* L);

}  // namespace korvane::luax

#define KORVANE_CAT2(a, b) a##b
#define KORVANE_CAT(a, b) KORVANE_CAT2(a, b)

// KORVANE_MODULE("db", luaopen_db): `require "db"` opens the module.
#define KORVANE_MODULE(name, open) \
  static const ::korvane::luax::ModuleRegistration KORVANE_CAT(korvane_module_, __LINE__)(name, open)

// KORVANE_EXTENSION(fn): fn(L) runs on every new interpreter after the standard libraries.
#define KORVANE_EXTENSION(fn) \
  static const ::korvane::luax::ExtensionRegistration KORVANE_CAT(korvane_ext_, __LINE__)(fn)
