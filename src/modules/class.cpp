// The module `modules.class` (also the global `class`): script classes over a platform class.
// class{extends=, name=, static=, fields=, methods=, overrides=, constructor=, init=} gives a
// class object; calling it makes a platform object with per-instance script fields, methods
// and overrides of its own. Also creates the global `_NIL`, which stands for nothing in fields.
#include <string>
#include <vector>

#include "bridge/lua_bridge.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Upvalues of the class object's metamethods and of an instance's behaviour.
enum Up { kConfig = 1, kBase, kFields, kNil, kPlatformIndex, kPlatformNewindex, kPlatformTostring };

// The description's field f of the config at idx (pushed; nil when absent).
int config_field(lua_State* L, int idx, const char* f) { return lua_getfield(L, idx, f); }

std::string base_text(lua_State* L, int base) {
  luaL_tolstring(L, base, nullptr);
  std::string s = lua_tostring(L, -1);
  lua_pop(L, 1);
  return s;
}

// The class object's text form: "class " + name, else the base class's text form.
std::string class_text(lua_State* L, int config, int base) {
  if (config_field(L, config, "name") != LUA_TNIL) {
    std::string s = std::string("class ") + luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return s;
  }
  lua_pop(L, 1);
  return base_text(L, base);
}

// Upvalue 1 counts the values after it: the function, then its leading arguments. Calls the
// function with those arguments followed by its own.
int prefixed_call(lua_State* L) {
  int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  for (int i = 0; i < n; ++i) {
    lua_pushvalue(L, lua_upvalueindex(i + 2));
    lua_insert(L, i + 1);
  }
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Pops the function and its n-1 leading arguments and pushes the closure that calls it.
void push_prefixed_call(lua_State* L, int n) {
  lua_pushinteger(L, n);
  lua_insert(L, -n - 1);
  lua_pushcclosure(L, prefixed_call, n + 1);
}

int instance_index(lua_State* L) {
  // a per-instance field
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(kFields)) != LUA_TNIL) {
    if (lua_rawequal(L, -1, lua_upvalueindex(kNil))) lua_pushnil(L);
    return 1;
  }
  lua_pop(L, 1);
  // an override: f(...) calls override(object, own member, ...)
  if (config_field(L, lua_upvalueindex(kConfig), "overrides") == LUA_TTABLE) {
    lua_pushvalue(L, 2);
    if (lua_gettable(L, -2) != LUA_TNIL) {
      lua_pushvalue(L, lua_upvalueindex(kPlatformIndex));
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_call(L, 2, 1);  // the object's own member
      lua_pushvalue(L, 1);
      lua_insert(L, -2);
      push_prefixed_call(L, 3);  // override(object, own member, ...)
      return 1;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // a method: f(...) calls method(object, ...)
  if (config_field(L, lua_upvalueindex(kConfig), "methods") == LUA_TTABLE) {
    lua_pushvalue(L, 2);
    if (lua_gettable(L, -2) != LUA_TNIL) {
      lua_pushvalue(L, 1);
      push_prefixed_call(L, 2);  // method(object, ...)
      return 1;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // the object's own member
  lua_pushvalue(L, lua_upvalueindex(kPlatformIndex));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

int instance_newindex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(kFields)) != LUA_TNIL) {
    lua_pushvalue(L, 2);
    if (lua_isnil(L, 3)) lua_pushvalue(L, lua_upvalueindex(kNil));
    else lua_pushvalue(L, 3);
    lua_rawset(L, lua_upvalueindex(kFields));
    return 0;
  }
  lua_pushvalue(L, lua_upvalueindex(kPlatformNewindex));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_call(L, 3, 0);
  return 0;
}

// The first balanced "{...}" of text (braces nested inside count), or "" when there is none:
// of the braces that find their partner, the one that opens first.
std::string first_braced(const std::string& text) {
  std::vector<size_t> open;
  size_t best = std::string::npos, best_close = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      open.push_back(i);
    } else if (text[i] == '}' && !open.empty()) {
      if (open.back() < best) {
        best = open.back();
        best_close = i;
      }
      open.pop_back();
    }
  }
  return best == std::string::npos ? "" : text.substr(best, best_close - best + 1);
}

// Text form: the part of the platform text from its first '@' (or its first balanced "{...}"),
// after the class name or the base class's text without its first six characters.
int instance_tostring(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(kPlatformTostring));
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  std::string tail;
  if (size_t at = text.find('@'); at != std::string::npos) {
    tail = text.substr(at);
  } else {
    tail = first_braced(text);
  }
  std::string prefix;
  if (config_field(L, lua_upvalueindex(kConfig), "name") != LUA_TNIL) {
    prefix = luaL_tolstring(L, -1, nullptr);
  } else {
    std::string b = base_text(L, lua_upvalueindex(kBase));
    prefix = b.size() > 6 ? b.substr(6) : std::string();
  }
  luax::push(L, prefix + tail);
  return 1;
}

// Gives the object at idx a behaviour of its own: a copy of its metatable with the
// instance's lookup, store, text form and type name.
void adopt_behaviour(lua_State* L, int obj, int config, int base, int fields) {
  lua_getglobal(L, "_NIL");
  int nil_marker = lua_gettop(L);
  luaL_getmetatable(L, bl::kObjectMetaName);
  int platform = lua_gettop(L);
  lua_newtable(L);
  int meta = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, platform)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, meta);
  }
  auto push_upvalues = [&] {
    lua_pushvalue(L, config);
    lua_pushvalue(L, base);
    lua_pushvalue(L, fields);
    lua_pushvalue(L, nil_marker);
    lua_getfield(L, platform, "__index");
    lua_getfield(L, platform, "__newindex");
    lua_getfield(L, platform, "__tostring");
  };
  push_upvalues();
  lua_pushcclosure(L, instance_index, 7);
  lua_setfield(L, meta, "__index");
  push_upvalues();
  lua_pushcclosure(L, instance_newindex, 7);
  lua_setfield(L, meta, "__newindex");
  push_upvalues();
  lua_pushcclosure(L, instance_tostring, 7);
  lua_setfield(L, meta, "__tostring");
  lua_pushliteral(L, "userdata");
  lua_setfield(L, meta, "__name");
  lua_setmetatable(L, obj);
  lua_settop(L, nil_marker - 1);
  bl::pin_object(L, obj);  // the behaviour belongs to the Java object, not to one userdata
}

// super when adopting: returns the object given in the table.
int adopted_super(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

int class_call(lua_State* L) {
  int config = lua_upvalueindex(kConfig), base = lua_upvalueindex(kBase);
  int first = 2, n = lua_gettop(L) - 1;
  // the super constructor, or adoption of an existing object
  lua_pushvalue(L, base);
  if (n == 1 && lua_istable(L, first)) {
    lua_rawgeti(L, first, 1);
    bridge::Ref obj = bl::to_object(L, -1);
    const bridge::Class* bc = bl::to_class(L, base);
    if (obj && bc && bc->is_assignable_from(obj->java_class())) {
      lua_pushcclosure(L, adopted_super, 1);
      lua_replace(L, -2);
    } else {
      lua_pop(L, 1);
    }
  }
  int super = lua_gettop(L);
  if (config_field(L, config, "constructor") != LUA_TNIL) {
    lua_pushvalue(L, super);
    for (int i = 0; i < n; ++i) lua_pushvalue(L, first + i);
    lua_call(L, n + 1, 1);
  } else {
    lua_pop(L, 1);
    lua_pushvalue(L, super);
    for (int i = 0; i < n; ++i) lua_pushvalue(L, first + i);
    lua_call(L, n, 1);
  }
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushvalue(L, base);
    for (int i = 0; i < n; ++i) lua_pushvalue(L, first + i);
    lua_call(L, n, 1);
  }
  int obj = lua_gettop(L);
  if (!bl::to_object(L, obj)) return luaL_error(L, "class constructor gave no platform object");
  lua_newtable(L);
  int fields = lua_gettop(L);
  if (config_field(L, config, "fields") == LUA_TTABLE) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, fields);
    }
  }
  lua_pop(L, 1);
  adopt_behaviour(L, obj, config, base, fields);
  if (config_field(L, config, "init") != LUA_TNIL) {
    lua_pushvalue(L, obj);
    lua_call(L, 1, 0);
  } else {
    lua_pop(L, 1);
  }
  lua_settop(L, obj);
  return 1;
}

int class_static_index(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(kBase));
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

int class_tostring(lua_State* L) {
  luax::push(L, class_text(L, lua_upvalueindex(kConfig), lua_upvalueindex(kBase)));
  return 1;
}

int make_class(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  if (config_field(L, 1, "extends") == LUA_TNIL) {
    lua_pop(L, 1);
    lua_getglobal(L, "Object");
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      bl::push_class(L, bl::bind_class(L, "java.lang.Object"));
    }
  }
  int base = 2;
  if (config_field(L, 1, "static") != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  int cls = 3;
  lua_newtable(L);
  int meta = 4;
  auto closure = [&](lua_CFunction f, const char* field) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, base);
    lua_pushcclosure(L, f, 2);
    lua_setfield(L, meta, field);
  };
  closure(class_static_index, "__index");
  closure(class_tostring, "__tostring");
  closure(class_call, "__call");
  luax::push(L, class_text(L, 1, base));
  lua_setfield(L, meta, "__name");
  lua_setmetatable(L, cls);
  lua_settop(L, cls);
  return 1;
}

int luaopen_class(lua_State* L) {
  lua_newtable(L);
  lua_setglobal(L, "_NIL");
  lua_pushcfunction(L, make_class);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "class");
  return 1;
}

}  // namespace

KORVANE_MODULE("modules.class", luaopen_class);

}  // namespace korvane::modules
