// The module `import`: its first load in an interpreter turns the global table into a script
// environment (short class names resolved through an ordered package list, `import`, the
// environment helpers, the native-library searcher, the command proxy on `os`, the path
// proxy on `bridge`, auto-load in page projects). Its value is `env_import`.
#include <cstdio>
#include <string>

#include "bridge/class.hpp"
#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "host/error_hint.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/import_state.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

const char* const kInitialPackages[] = {"", "java.lang.", "java.util.", "com.vintra."};

// Pushes field name of the import state.
void state_field(lua_State* L, const char* name) {
  push_import_state(L);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
}

std::string massage_classname(std::string name) {
  for (char& c : name)
    if (c == '_') c = '$';
  return name;
}

// The longest run at the end of s without '.' and '$'.
std::string last_component(const std::string& s) {
  size_t cut = s.find_last_of(".$");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Appends the string s to the array at idx unless it is there already.
void append_unique(lua_State* L, int idx, const std::string& s) {
  idx = lua_absindex(L, idx);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    size_t len = 0;
    const char* v = lua_tolstring(L, -1, &len);
    bool same = v && std::string_view(v, len) == s;
    lua_pop(L, 1);
    if (same) return;
  }
  luax::push(L, s);
  lua_rawseti(L, idx, n + 1);
}

void record_import(lua_State* L, const std::string& s) {
  state_field(L, "imported");
  append_unique(L, -1, s);
  lua_pop(L, 1);
}

// Pushes the cached class of name and returns true, or pushes nothing.
bool cached(lua_State* L, const std::string& name) {
  state_field(L, "loaded");
  if (lua_getfield(L, -1, name.c_str()) != LUA_TNIL) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

// loaded.__newindex: stores the class and advances the generation (upvalue 1).
int loaded_newindex(lua_State* L) {
  static_cast<ImportGeneration*>(lua_touserdata(L, lua_upvalueindex(1)))->changes++;
  lua_rawset(L, 1);
  return 0;
}

void cache(lua_State* L, const std::string& name, int idx) {
  idx = lua_absindex(L, idx);
  state_field(L, "loaded");
  lua_pushvalue(L, idx);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 1);
}

// Binding through the class binder: pushes the class and returns true, or pushes nothing.
bool bind_by_binder(lua_State* L, const std::string& full) {
  std::string name = massage_classname(full);
  if (cached(L, name)) return true;
  const bridge::Class* c = bridge::ClassRegistry::find(name);
  if (c == nullptr) return false;
  bl::push_class(L, c);
  cache(L, name, -1);
  return true;
}

// Binding through the dex class loaders, in list order.
bool bind_by_dex(lua_State* L, const std::string& full) {
  std::string name = massage_classname(full);
  if (cached(L, name)) return true;
  state_field(L, "dexloaders");
  int list = lua_gettop(L);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, list));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    bridge::Ref loader = bl::to_object(L, -1);
    lua_pop(L, 1);
    bridge::Value cls;
    try {
      cls = bridge::call(loader, "loadClass", {bridge::Value(name)});
    } catch (const std::exception&) {
      continue;
    }
    lua_pop(L, 1);  // the list
    bl::push_value(L, cls);
    cache(L, name, -1);
    return true;
  }
  lua_pop(L, 1);
  return false;
}

using Resolver = bool (*)(lua_State*, const std::string&);
const Resolver kResolvers[] = {bind_by_binder, bind_by_dex};

// Resolves key as a short class name against the package list at idx; pushes the class and
// returns true, or pushes nothing.
bool resolve_short(lua_State* L, int packages, const std::string& key) {
  packages = lua_absindex(L, packages);
  for (Resolver resolve : kResolvers) {
    if (cached(L, key)) return true;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, packages));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, packages, i);
      std::string prefix = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
      lua_pop(L, 1);
      if (resolve(L, prefix + key)) return true;
    }
  }
  return false;
}

// Names an environment failed to resolve, valid while nothing that could change the answer
// has changed: a read of an unset global then costs one table lookup instead of a bind attempt
// per package and resolver. Bounded, so scripts reading endless distinct names stay small.
struct MissCache {
  const ImportGeneration* generation = nullptr;
  uint64_t changes = 0;
  uint64_t classes = 0;
  size_t packages = 0;
  int count = 0;
};
constexpr int kMaxMisses = 4096;

// env.__index: upvalue 1 the environment's package list, 2 its MissCache, 3 the missed names.
int env_missing(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  auto* misses = static_cast<MissCache*>(lua_touserdata(L, lua_upvalueindex(2)));
  const uint64_t changes = misses->generation ? misses->generation->changes : 0;
  const uint64_t classes = bridge::ClassRegistry::generation();
  const size_t packages = lua_rawlen(L, lua_upvalueindex(1));
  if (misses->changes != changes || misses->classes != classes || misses->packages != packages ||
      misses->count >= kMaxMisses) {
    lua_newtable(L);
    lua_replace(L, lua_upvalueindex(3));
    *misses = {misses->generation, changes, classes, packages, 0};
  } else {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(3)) != LUA_TNIL) return 0;
    lua_pop(L, 1);
  }
  std::string key = lua_tostring(L, 2);
  if (!resolve_short(L, lua_upvalueindex(1), key)) {
    lua_pushvalue(L, 2);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(3));
    misses->count++;
    return 0;
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// Package proxy: {__name = "android.widget."}, missing keys bind classes of the package.
int package_missing(lua_State* L) {
  std::string key = luaL_checkstring(L, 2);
  lua_pushliteral(L, "__name");
  lua_rawget(L, 1);
  std::string pkg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  const bridge::Class* c = bridge::ClassRegistry::find(pkg + key);
  if (c == nullptr) return luaL_error(L, "%s is not in %s", key.c_str(), pkg.c_str());
  bl::push_class(L, c);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// Creates (once) the metatable tname for proxy tables, without the __name field that
// luaL_newmetatable adds, so that proxies print as the plain tables they are.
bool new_proxy_meta(lua_State* L, const char* tname) {
  if (!luaL_newmetatable(L, tname)) return false;
  lua_pushnil(L);
  lua_setfield(L, -2, "__name");
  return true;
}

void push_package_proxy(lua_State* L, const std::string& pkg) {
  lua_createtable(L, 0, 1);
  luax::push(L, pkg);
  lua_setfield(L, -2, "__name");
  if (new_proxy_meta(L, "korvane.import.package")) {
    lua_pushcfunction(L, package_missing);
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
}

// Path proxy: a missing key is a class of the path, else a deeper path proxy.
int path_missing(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  std::string key = lua_tostring(L, 2);
  lua_pushliteral(L, "__name");
  lua_rawget(L, 1);
  std::string path = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  if (const bridge::Class* c = bridge::ClassRegistry::find(path + key)) {
    bl::push_class(L, c);
  } else {
    lua_createtable(L, 0, 1);
    luax::push(L, path + key + ".");
    lua_setfield(L, -2, "__name");
    luaL_getmetatable(L, "korvane.import.path");
    lua_setmetatable(L, -2);
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// Command proxy: reading k gives a proxy for "C k "; calling runs the line in the shell.
int command_missing(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  lua_pushliteral(L, "__cmd");
  lua_rawget(L, 1);
  std::string cmd = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  cmd += lua_tostring(L, 2);
  cmd += ' ';
  lua_createtable(L, 0, 1);
  luax::push(L, cmd);
  lua_setfield(L, -2, "__cmd");
  luaL_getmetatable(L, "korvane.import.command");
  lua_setmetatable(L, -2);
  return 1;
}

int command_call(lua_State* L) {
  lua_pushliteral(L, "__cmd");
  lua_rawget(L, 1);
  std::string line = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  int n = lua_gettop(L);
  for (int i = 2; i <= n; ++i) {
    if (i > 2) line += ' ';
    luaL_tolstring(L, i, nullptr);
    line += luax::to_view(L, -1);
    lua_pop(L, 1);
  }
  std::fflush(stdout);
  FILE* p = popen(line.c_str(), "r");
  if (p == nullptr) return luaL_error(L, "cannot run '%s'", line.c_str());
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0) luaL_addlstring(&b, chunk, got);
  pclose(p);
  luaL_pushresult(&b);
  return 1;
}

int local_import(lua_State* L, const std::string& s, int target, int packages);


// Loads s as a module: pushes its value and returns true; pushes nothing when there is no
// such module; raises the module's own loading error unchanged.
bool load_module(lua_State* L, const std::string& s) {
  lua_getglobal(L, "require");
  luax::push(L, s);
  if (lua_pcall(L, 1, 1, 0) == LUA_OK) return true;
  std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  if (msg.find("no file") == std::string::npos) lua_error(L);  // same message, no position
  lua_pop(L, 1);
  return false;
}

// A wildcard import of a package without a simulated class is most often a misspelt one: it
// imports nothing, so the system log says so (a dex file's classes are not simulated ones).
void warn_if_no_classes(const std::string& s, const std::string& pkg) {
  if (!host::Runtime::exists() || host::package_has_classes(pkg)) return;
  std::string text = "import \"" + s + "\": no simulated class is in package " + pkg.substr(0, pkg.size() - 1);
  std::string near = host::closest_package(pkg);
  if (!near.empty()) text += "; did you mean " + near + "*?";
  host::Runtime::current().log().write('W', "lua", text);
}

// One import of s into the table at target; wildcard prefixes go to the package list at
// packages. Returns the number of results pushed (0 or 1).
int local_import(lua_State* L, const std::string& s, int target, int packages) {
  target = lua_absindex(L, target);
  packages = lua_absindex(L, packages);
  if (size_t colon = s.find(':'); colon != std::string::npos) {
    std::string dex = s.substr(0, colon), cls = s.substr(colon + 1);
    state_field(L, "context");
    bridge::Ref context = bl::to_object(L, -1);
    lua_pop(L, 1);
    bridge::Value result;
    std::string err;
    try {
      if (!context) bridge::throw_java("java.lang.IllegalStateException", "no host context");
      bridge::Value loader = bridge::call(context, "getDexLoader", {});
      bridge::Value dexloader = bridge::call(loader.as_object(), "loadDex", {bridge::Value(dex)});
      result = bridge::call(dexloader.as_object(), "loadClass", {bridge::Value(cls)});
    } catch (const std::exception& e) {
      err = e.what();
    }
    if (!err.empty()) luax::raise_message(L, err);
    bl::push_value(L, result);
    lua_pushvalue(L, -1);
    lua_setfield(L, target, last_component(cls).c_str());
    record_import(L, s);
    return 1;
  }
  if (!s.empty() && s.back() == '*') {
    std::string pkg = s.substr(0, s.size() - 1);
    warn_if_no_classes(s, pkg);
    append_unique(L, packages, pkg);
    record_import(L, s);
    push_package_proxy(L, pkg);
    return 1;
  }
  bool found = load_module(L, s);
  if (found && lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    found = false;
  }
  if (!found) found = bind_by_binder(L, s) || bind_by_dex(L, s);
  if (!found) return luaL_error(L, "cannot find %s", s.c_str());
  if (lua_type(L, -1) == LUA_TBOOLEAN) return 1;  // a module that returned nothing
  lua_pushvalue(L, -1);
  lua_setfield(L, target, last_component(s).c_str());
  if (lua_type(L, -1) != LUA_TTABLE) record_import(L, s);
  return 1;
}

// import(target, env): upvalue 1 the environment, 2 its package list.
int env_import_call(lua_State* L) {
  int target = lua_isnoneornil(L, 2) ? lua_upvalueindex(1) : 2;
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  if (lua_type(L, 1) == LUA_TSTRING) return local_import(L, lua_tostring(L, 1), target, lua_upvalueindex(2));
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 1));
  lua_createtable(L, static_cast<int>(n), 0);
  int results = lua_gettop(L);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);
    std::string s = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    if (local_import(L, s, target, lua_upvalueindex(2)) == 1) lua_rawseti(L, results, i);
  }
  lua_settop(L, results);
  return 1;
}

void push_initial_packages(lua_State* L) {
  lua_createtable(L, 4, 0);
  lua_Integer i = 0;
  for (const char* p : kInitialPackages) {
    lua_pushstring(L, p);
    lua_rawseti(L, -2, ++i);
  }
}

// Imports name into env when the module is built in (its own issue may not have landed).
void import_builtin(lua_State* L, int env, int packages, const char* name) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  bool present = lua_getfield(L, -1, name) != LUA_TNIL;
  lua_pop(L, 2);
  if (!present) return;
  local_import(L, name, env, packages);
  lua_pop(L, 1);
}

// Prepares the table at idx as an environment and leaves it on the stack.
void prepare_env(lua_State* L, int idx) {
  int env = lua_absindex(L, idx);
  push_initial_packages(L);
  int packages = lua_gettop(L);
  if (!lua_getmetatable(L, env)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, env);
  }
  lua_pushvalue(L, packages);
  auto* misses = static_cast<MissCache*>(lua_newuserdata(L, sizeof(MissCache)));
  *misses = MissCache{};
  push_import_state(L);
  misses->generation = import_generation(L, -1);
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushcclosure(L, env_missing, 3);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  push_env_helpers(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, env);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, env);
  lua_pushvalue(L, packages);
  lua_pushcclosure(L, env_import_call, 2);
  lua_setfield(L, env, "import");
  import_builtin(L, env, packages, "loadbitmap");
  import_builtin(L, env, packages, "loadlayout");
  lua_settop(L, env);
}

int env_import(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    std::string key = lua_tostring(L, 1);
    push_initial_packages(L);
    return resolve_short(L, -1, key) ? 1 : 0;
  }
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  prepare_env(L, 1);
  return 1;
}

// The native-library searcher.
int libsloader(lua_State* L) {
  std::string n = luaL_checkstring(L, 1);
  size_t letters = 0;
  while (letters < n.size() && std::isalpha(static_cast<unsigned char>(n[letters]))) ++letters;
  state_field(L, "libs");
  lua_getfield(L, -1, n.substr(0, letters).c_str());
  if (lua_type(L, -1) != LUA_TSTRING) {
    lua_pushfstring(L, "\n\tno file ./libs/lib%s.so", n.c_str());
    return 1;
  }
  std::string path = lua_tostring(L, -1);
  std::string symbol = "luaopen_" + n;
  for (char& c : symbol)
    if (c == '.') c = '_';
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loadlib");
  luax::push(L, path);
  luax::push(L, symbol);
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return lua_error(L);  // the platform loader's message
  lua_pop(L, 1);
  luax::push(L, path);
  return 2;
}

void install_searcher(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_pushcfunction(L, libsloader);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pop(L, 2);
}

void install_command_proxy(lua_State* L) {
  new_proxy_meta(L, "korvane.import.command");
  lua_pushcfunction(L, command_missing);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, command_call);
  lua_setfield(L, -2, "__call");
  lua_pop(L, 1);
  lua_getglobal(L, "os");
  luaL_getmetatable(L, "korvane.import.command");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

void install_path_proxy(lua_State* L, int bridge_ns) {
  new_proxy_meta(L, "korvane.import.path");
  lua_pushcfunction(L, path_missing);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  luaL_getmetatable(L, "korvane.import.path");
  lua_setmetatable(L, bridge_ns);
}

// Pushes a Java list or map as a Lua table (an empty table for null).
void push_astable(lua_State* L, const bridge::Value& v) {
  lua_getglobal(L, "bridge");
  lua_getfield(L, -1, "astable");
  lua_remove(L, -2);
  bl::push_value(L, v);
  lua_call(L, 1, 1);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
}

int autoload_step(lua_State* L) {
  state_field(L, "context");
  bridge::Ref context = bl::to_object(L, -1);
  lua_pop(L, 1);
  if (!context || context->java_class()->simple_name() != "TesselActivity") return 0;
  bridge::Value list = bridge::call(context, "getAutoLoadModuleNameList", {});
  lua_pushglobaltable(L);
  int g = lua_gettop(L);
  lua_getmetatable(L, g);
  lua_getfield(L, -1, "__index");
  lua_getupvalue(L, -1, 1);  // the global environment's package list
  int packages = lua_gettop(L);
  push_astable(L, list);
  int arr = lua_gettop(L);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, arr));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, arr, i);
    std::string name = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    local_import(L, name, g, packages);
    lua_pop(L, 1);
  }
  return 0;
}

int luaopen_import(lua_State* L) {
  // 1. the loaded-class cache and the imported-names list, in the bridge namespace
  lua_getglobal(L, "bridge");
  int bridge_ns = lua_gettop(L);
  lua_newtable(L);
  int state = lua_gettop(L);
  auto* generation = static_cast<ImportGeneration*>(lua_newuserdata(L, sizeof(ImportGeneration)));
  *generation = ImportGeneration{};
  lua_setfield(L, state, "generation");
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, generation);
  lua_pushcclosure(L, loaded_newindex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);  /* every new entry advances the generation */
  lua_pushvalue(L, -1);
  lua_setfield(L, bridge_ns, "loaded");
  lua_setfield(L, state, "loaded");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, bridge_ns, "imported");
  lua_setfield(L, state, "imported");
  lua_pushvalue(L, state);
  lua_setfield(L, LUA_REGISTRYINDEX, kImportStateKey);
  // 2. the host context
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref context = bl::to_object(L, -1);
  lua_setfield(L, state, "context");
  // 3. the dex class loaders and the native-library map of its dex loader
  bridge::Value loaders, libs;
  if (context) {
    bridge::Ref dex = bridge::call(context, "getDexLoader", {}).as_object();
    loaders = bridge::call(dex, "getClassLoaders", {});
    libs = bridge::call(dex, "getLibraries", {});
  }
  push_astable(L, loaders);
  lua_setfield(L, state, "dexloaders");
  push_astable(L, libs);
  lua_setfield(L, state, "libs");
  // 4. the native-library searcher, last
  install_searcher(L);
  // 5. the runtime facilities and java.lang.Object (for argument arrays)
  for (const char* name : {"com.vintra.LuaThread", "com.vintra.LuaAsyncTask", "com.vintra.LuaTimer",
                           "java.lang.Object"}) {
    if (const bridge::Class* c = bridge::ClassRegistry::find(name)) {
      bl::push_class(L, c);
      lua_setfield(L, state, name);
    }
  }
  // 6. the command proxy on os
  install_command_proxy(L);
  // 7. the global table as an environment
  lua_pushglobaltable(L);
  prepare_env(L, -1);
  lua_pop(L, 1);
  // 8. the path proxy on the bridge namespace
  install_path_proxy(L, bridge_ns);
  // 9. auto-load; any failure ends it silently
  lua_pushcfunction(L, autoload_step);
  lua_pcall(L, 0, 0, 0) == LUA_OK ? void() : lua_pop(L, 1);
  // 10. the module's value
  lua_pushcfunction(L, env_import);
  return 1;
}

}  // namespace

KORVANE_MODULE("import", luaopen_import);

}  // namespace korvane::modules
