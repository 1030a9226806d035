// The module `check`: typed tables. check(t) gives t variables with a declared type (the type
// of their first value), final variables and bindings to a field of another object, kept in
// a hidden store outside t so that every read and write of those names is checked. Globals:
// check, uncheck, new, final, reg, unreg.
//
// store  := weak table: typed table -> {records = {name -> record}, index = old __index,
//                                       newindex = old __newindex}
// record := {type = name, value = v, final = bool} | {target = obj, field = name, value = v}
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::modules {
namespace {

constexpr const char* kStoreKey = "korvane.check.store";

// Pushes the hidden entry of the table at idx, or nil when the table is not typed.
int push_entry(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  lua_getfield(L, LUA_REGISTRYINDEX, kStoreKey);
  lua_pushvalue(L, idx);
  int t = lua_rawget(L, -2);
  lua_remove(L, -2);
  return t;
}

// Pushes the record of name (at name_idx) in the entry at entry_idx, or nil.
int push_record(lua_State* L, int entry_idx, int name_idx) {
  name_idx = lua_absindex(L, name_idx);
  lua_getfield(L, entry_idx, "records");
  lua_pushvalue(L, name_idx);
  int t = lua_rawget(L, -2);
  lua_remove(L, -2);
  return t;
}

const char* text(lua_State* L, int idx) { return luaL_tolstring(L, idx, nullptr); }

// Declares name with type and value in the entry's records; final marks it final.
void declare(lua_State* L, int entry, int name, int type, int value, bool final) {
  entry = lua_absindex(L, entry);
  name = lua_absindex(L, name);
  type = lua_absindex(L, type);
  value = lua_absindex(L, value);
  lua_getfield(L, entry, "records");
  lua_pushvalue(L, name);
  lua_createtable(L, 0, 3);
  lua_pushvalue(L, type);
  lua_setfield(L, -2, "type");
  lua_pushvalue(L, value);
  lua_setfield(L, -2, "value");
  lua_pushboolean(L, final);
  lua_setfield(L, -2, "final");
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

int typed_index(lua_State* L) {
  push_entry(L, 1);
  int entry = lua_gettop(L);
  if (push_record(L, entry, 2) == LUA_TTABLE) {
    lua_getfield(L, -1, "value");
    return 1;
  }
  lua_pop(L, 1);
  if (lua_getfield(L, entry, "index") == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int typed_newindex(lua_State* L) {
  push_entry(L, 1);
  int entry = lua_gettop(L);
  if (push_record(L, entry, 2) == LUA_TTABLE) {
    int rec = lua_gettop(L);
    if (lua_getfield(L, rec, "target") != LUA_TNIL) {  // a binding: target[field] = v
      lua_pushvalue(L, 3);
      lua_setfield(L, rec, "value");
      lua_getfield(L, rec, "field");
      lua_pushvalue(L, 3);
      lua_settable(L, -3);
      return 0;
    }
    lua_pop(L, 1);
    lua_getfield(L, rec, "final");
    lua_getfield(L, rec, "value");
    int held = lua_gettop(L);  // absolute: each text() below pushes a string
    if (lua_toboolean(L, held - 1) && lua_toboolean(L, held)) {
      const char* value = text(L, held);
      return luaL_error(L, "\"%s\" is final,value=%s", text(L, 2), value);
    }
    lua_pop(L, 2);
    lua_getfield(L, rec, "type");
    const char* declared = lua_tostring(L, -1);
    const char* got = luaL_typename(L, 3);
    if (declared == nullptr || std::string_view(declared) != got)
      return luaL_error(L, "type error \"%s\",%s (%s expected, got %s)", text(L, 2), text(L, 3),
                        declared ? declared : "nil", got);
    lua_pushvalue(L, 3);
    lua_setfield(L, rec, "value");
    return 0;
  }
  lua_pop(L, 1);
  if (lua_getfield(L, entry, "newindex") == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_call(L, 3, 0);
    return 0;
  }
  lua_pushstring(L, luaL_typename(L, 3));
  declare(L, entry, 2, -1, 3, false);
  return 0;
}

int check(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (push_entry(L, 1) != LUA_TNIL) return 0;  // already typed
  lua_pop(L, 1);
  lua_createtable(L, 0, 3);
  int entry = lua_gettop(L);
  lua_newtable(L);
  lua_setfield(L, entry, "records");
  if (!lua_getmetatable(L, 1)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, 1);
  }
  int meta = lua_gettop(L);
  lua_getfield(L, meta, "__index");
  lua_setfield(L, entry, "index");
  lua_getfield(L, meta, "__newindex");
  lua_setfield(L, entry, "newindex");
  lua_pushcfunction(L, typed_index);
  lua_setfield(L, meta, "__index");
  lua_pushcfunction(L, typed_newindex);
  lua_setfield(L, meta, "__newindex");
  lua_getfield(L, LUA_REGISTRYINDEX, kStoreKey);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, entry);
  lua_rawset(L, -3);
  return 0;
}

int uncheck(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (push_entry(L, 1) != LUA_TTABLE) return 0;
  int entry = lua_gettop(L);
  if (lua_getmetatable(L, 1)) {
    lua_getfield(L, entry, "index");
    lua_setfield(L, -2, "__index");
    lua_getfield(L, entry, "newindex");
    lua_setfield(L, -2, "__newindex");
  }
  lua_getfield(L, LUA_REGISTRYINDEX, kStoreKey);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  lua_rawset(L, -3);
  return 0;
}

// Pushes the entry of the typed table at argument 1, or raises "can not WHAT value k t v".
int entry_or_raise(lua_State* L, const char* what) {
  lua_settop(L, 4);
  if (lua_istable(L, 1) && push_entry(L, 1) == LUA_TTABLE) return lua_gettop(L);
  return luaL_error(L, "can not %s value %s %s %s", what, text(L, 2), text(L, 3), text(L, 4));
}

// Raises "%q no type" (the name as a quoted literal) when no type name is given.
void require_type(lua_State* L) {
  if (!lua_isnil(L, 3)) return;
  luaL_where(L, 1);
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "format");
  lua_remove(L, -2);
  lua_pushliteral(L, "%q no type");
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  lua_concat(L, 2);
  lua_error(L);
}

int new_variable(lua_State* L) {
  int entry = entry_or_raise(L, "new");
  require_type(L);
  declare(L, entry, 2, 3, 4, false);
  return 0;
}

int final_variable(lua_State* L) {
  int entry = entry_or_raise(L, "final");
  if (push_record(L, entry, 2) == LUA_TTABLE) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "final");
    return 0;
  }
  lua_pop(L, 1);
  require_type(L);
  declare(L, entry, 2, 3, 4, true);
  return 0;
}

// Pushes the entry of the typed table at argument 1, or raises "can not WHAT then table t".
int typed_or_raise(lua_State* L, const char* what) {
  if (lua_istable(L, 1) && push_entry(L, 1) == LUA_TTABLE) return lua_gettop(L);
  return luaL_error(L, "can not %s then table %s", what, text(L, 1));
}

int reg(lua_State* L) {
  lua_settop(L, 4);
  int entry = typed_or_raise(L, "reg");
  lua_getfield(L, entry, "records");
  lua_pushvalue(L, 3);
  lua_createtable(L, 0, 2);
  lua_pushvalue(L, 2);
  lua_setfield(L, -2, "target");
  lua_pushvalue(L, 4);
  lua_setfield(L, -2, "field");
  lua_rawset(L, -3);
  return 0;
}

int unreg(lua_State* L) {
  lua_settop(L, 2);
  int entry = typed_or_raise(L, "unreg");
  lua_getfield(L, entry, "records");
  lua_pushvalue(L, 2);
  lua_pushnil(L);
  lua_rawset(L, -3);
  return 0;
}

int luaopen_check(lua_State* L) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kStoreKey);
  static const luaL_Reg fns[] = {{"check", check}, {"uncheck", uncheck}, {"new", new_variable},
                                 {"final", final_variable}, {"reg", reg}, {"unreg", unreg},
                                 {nullptr, nullptr}};
  lua_pushglobaltable(L);
  luaL_setfuncs(L, fns, 0);
  lua_pop(L, 1);
  return 0;
}

}  // namespace

KORVANE_MODULE("check", luaopen_check);

}  // namespace korvane::modules
