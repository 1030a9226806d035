// The `luazh` module: loading it defines the library's global functions in the page's
// interpreter, imports the animation classes, and builds the snack bar's prototype, its
// layout table and the screen width it is laid out to. `require "luazh"` returns nothing.
#include "modules/luazh/luazh.hpp"

#include <string>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {

// Registers each row as a global, and a second time under its alias when it has one. A global that
// already has the name is replaced.
void define(lua_State* L, const Function* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    lua_pushcfunction(L, rows[i].fn);
    if (rows[i].alias) {
      // lua_setglobal pops its value, so the alias gets a copy and the function remains for the
      // main name.
      lua_pushvalue(L, -1);
      lua_setglobal(L, rows[i].alias);
    }
    lua_setglobal(L, rows[i].name);
  }
}

// Runs the page's own import function and discards its results. Callers afterwards find the class
// as a global under its short name, as in importing android.content.Context and then reading
// Context.
void import(lua_State* L, const char* qualified) {
  lua_getglobal(L, "import");
  lua_pushstring(L, qualified);
  lua_call(L, 1, 0);
}

// Pushes the global or raises an error worded like Lua's own for indexing nil, so callers need no
// nil check on the name itself.
void push_name(lua_State* L, const char* name) {
  if (lua_getglobal(L, name) == LUA_TNIL) {
    luax::raise_at_caller(L, std::string("attempt to index a nil value (global '") + name + "')");
  }
}

void push_field(lua_State* L, const char* name, const char* field) {
  push_name(L, name);
  lua_getfield(L, -1, field);
  // Only the field remains, so the net effect is one pushed value, which may be nil.
  lua_remove(L, -2);
}

lua_Integer integer_field(lua_State* L, const char* name, const char* field) {
  push_field(L, name, field);
  lua_Integer v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return v;
}

void push_activity(lua_State* L) { push_name(L, "activity"); }

// The arguments must already be on the stack. With two of them the activity is pushed on top and
// moved to -3, below both. It is removed after the call, so arguments are replaced by results
// alone.
void call_activity(lua_State* L, const char* method, int nargs, int nresults) {
  push_activity(L);
  lua_insert(L, -(nargs + 1));
  int obj = lua_gettop(L) - nargs;
  call_method(L, obj, method, nargs, nresults);
  lua_remove(L, obj);
}

// Leaves one value, the service or nil; callers test for nil where they can do without it. The
// constant read from Context becomes the argument of getSystemService.
void push_service(lua_State* L, const char* name) {
  import(L, "android.content.Context");
  push_field(L, "Context", name);
  call_activity(L, "getSystemService", 1, 1);
}

std::string own_package(lua_State* L) {
  call_activity(L, "getPackageName", 0, 1);
  // The text is copied into a std::string before the pop, after which Lua may collect its own
  // string.
  std::string name = luax::to_text(L, -1);
  lua_pop(L, 1);
  return name;
}

lua_Integer sdk_int(lua_State* L) {
  push_field(L, "Build", "VERSION");
  lua_getfield(L, -1, "SDK_INT");
  lua_Integer v = lua_tointeger(L, -1);
  lua_pop(L, 2);
  return v;
}

// Reads the library from the table of loaded modules, so a script that assigns to the global
// string does not change what is found here.
void push_string_library(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, "string");
  lua_remove(L, -2);
}

namespace {

// Calls the activity while the module loads, so the activity global has to exist by then. The
// width is measured once and handed to define_snackbar.
void load_time_effects(lua_State* L) {
  import(L, "android.animation.Animator");
  import(L, "android.animation.ValueAnimator");
  import(L, "android.view.animation.AccelerateDecelerateInterpolator");
  call_activity(L, "getWidth", 0, 1);
  lua_Integer width = lua_tointeger(L, -1);
  lua_pop(L, 1);
  define_snackbar(L, width);
}

int luaopen_luazh(lua_State* L) {
  // Every function imports its classes through the page's import environment.
  if (lua_getglobal(L, "import") != LUA_TFUNCTION)
    return luaL_error(L, "luazh needs the import environment: require \"import\" first");
  // The lookup was only a check; popping the function leaves the stack clean for the definitions.
  // When several of them set the same global, the last one wins.
  lua_pop(L, 1);
  define_basic(L);
  define_window(L);
  define_views(L);
  define_fonts(L);
  define_files(L);
  define_device(L);
  define_animations(L);
  define_bitmaps(L);
  define_tips(L);
  define_apps(L);
  define_comms(L);
  define_system(L);
  define_web(L);
  define_vpn(L);
  define_pickers(L);
  define_capture(L);
  define_misc(L);
  define_codetools(L);
  define_processes(L);
  load_time_effects(L);
  return 0;
}

}  // namespace

KORVANE_MODULE("luazh", luaopen_luazh);

}  // namespace korvane::modules::luazh

namespace korvane::modules::luazh {

// Reads a member without raising and always pushes one value. Nil stands for a missing object, a
// missing member and a failed lookup alike.
void push_member(lua_State* L, int obj, const char* name) {
  // The index is made absolute first because the pushes below would shift a relative one.
  obj = lua_absindex(L, obj);
  if (lua_isnoneornil(L, obj)) {
    lua_pushnil(L);
    return;
  }
  // lua_gettable can run an __index metamethod that raises, so it is wrapped in a function for
  // lua_pcall, with the object as argument 1 and the name on top.
  lua_pushcfunction(L, [](lua_State* S) {
    lua_gettable(S, 1);
    return 1;
  });
  lua_pushvalue(L, obj);
  lua_pushstring(L, name);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

// The arguments are already on the stack and the class is moved below them: with one argument,
// (arg, class) becomes (class, arg). The call replaces them with the new object, and its errors
// reach the caller.
void construct_named(lua_State* L, const char* cls, int nargs) {
  push_name(L, cls);
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

}  // namespace korvane::modules::luazh
