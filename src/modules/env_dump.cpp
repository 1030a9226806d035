// dump and printstack.
//
// dump text of a value v, rendered by R(v, path) from the empty path; every rendering ends
// with " ;":
//   number        its text ("%.14g" for reals, ".0" added when that looks integral)
//   string        the quoted-literal form of string.format("%q")
//   table with __tostring, the nil marker: that text
//   table at depth d, indent I = 2 * (2d - 1) blanks:
//     "{" entry* CRLF I "}"
//     entry := CRLF I key-text TAB "=" "_G ;"           value is the global table
//            | (nothing)                                 value is package.loaded
//            | CRLF I K TAB "= " ( "nil ;"               value is the nil marker
//                                | path ";"              a table met before
//                                | R(value, path K) )    anything else
//     K := "[" key-text "]" for numbers and strings that read as numbers, else "[\"" key-text "\"]"
//   anything else its text (tostring)
// Tables met before are known by identity; the outermost one is not remembered.
#include "modules/env_dump.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "luax/luax.hpp"

namespace korvane::modules {
namespace {

constexpr const char* kNilMarkerKey = "korvane.env.nil";
constexpr int kMaxDepth = 10000;
constexpr int kFirstLevel = 1;   // the caller of printstack
constexpr int kLastLevel = 15;   // at most 15 frames
constexpr int kMaxLocals = 255;

int nil_marker_tostring(lua_State* L) {
  lua_pushliteral(L, "nil");
  return 1;
}

void append_integer(std::string& out, lua_Integer i) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

void append_number(lua_State* L, int idx, std::string& out) {
  if (lua_isinteger(L, idx)) {
    append_integer(out, lua_tointeger(L, idx));
    return;
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumber(L, idx)));
  if (buf[std::strspn(buf, "-0123456789")] == '\0') {  // looks like an int
    buf[n++] = '.';
    buf[n++] = '0';
  }
  out.append(buf, static_cast<size_t>(n));
}

void append_quoted(std::string_view s, std::string& out) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c == '\n') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\0' || std::iscntrl(c)) {
      char buf[8];
      bool digit_next = i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
      int n = std::snprintf(buf, sizeof buf, digit_next ? "\\%03d" : "\\%d", c);
      out.append(buf, static_cast<size_t>(n));
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// tostring(v), without leaving anything on the stack.
void append_tostring(lua_State* L, int idx, std::string& out) {
  size_t len = 0;
  const char* s = luaL_tolstring(L, idx, &len);
  out.append(s, len);
  lua_pop(L, 1);
}

class Dumper {
 public:
  Dumper(lua_State* L, std::string& out) : L_(L), out_(out) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    globals_ = lua_topointer(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    loaded_ = lua_topointer(L, -1);
    lua_pop(L, 1);
    push_nil_marker(L);
    marker_ = lua_topointer(L, -1);
    lua_pop(L, 1);
  }

  void render(int idx, const std::string& path, int depth) {
    idx = lua_absindex(L_, idx);
    switch (lua_type(L_, idx)) {
      case LUA_TNUMBER: append_number(L_, idx, out_); break;
      case LUA_TSTRING: append_quoted(luax::to_view(L_, idx), out_); break;
      case LUA_TTABLE:
        if (luaL_getmetafield(L_, idx, "__tostring") != LUA_TNIL) {
          lua_pop(L_, 1);
          append_tostring(L_, idx, out_);
        } else {
          table(idx, path, depth + 1);
        }
        break;
      default: append_tostring(L_, idx, out_); break;
    }
    out_ += " ;";
  }

 private:
  void key_text(int idx, std::string& k) {
    if (lua_type(L_, idx) == LUA_TNUMBER) {
      k += '[';
      append_number(L_, idx, k);
      k += ']';
      return;
    }
    if (lua_type(L_, idx) == LUA_TSTRING) {
      std::string_view s = luax::to_view(L_, idx);
      bool numeric = std::strlen(s.data()) == s.size() && lua_stringtonumber(L_, s.data()) != 0;
      if (numeric) lua_pop(L_, 1);
      k += numeric ? "[" : "[\"";
      k += s;
      k += numeric ? "]" : "\"]";
      return;
    }
    k += "[\"";
    append_tostring(L_, idx, k);
    k += "\"]";
  }

  void table(int idx, const std::string& path, int depth) {
    if (depth > kMaxDepth) luaL_error(L_, "dump: tables nested deeper than %d levels", kMaxDepth);
    luaL_checkstack(L_, 6, "dump: tables nested too deep");
    idx = lua_absindex(L_, idx);
    std::string indent(static_cast<size_t>(2 * (2 * depth - 1)), ' ');
    out_ += '{';
    std::string k;
    lua_pushnil(L_);
    while (lua_next(L_, idx)) {
      const void* v = lua_type(L_, -1) == LUA_TTABLE ? lua_topointer(L_, -1) : nullptr;
      if (v != nullptr && v == loaded_) {
        lua_pop(L_, 1);
        continue;
      }
      out_ += "\r\n";
      out_ += indent;
      if (v != nullptr && v == globals_) {
        append_tostring(L_, -2, out_);
        out_ += "\t=_G ;";
        lua_pop(L_, 1);
        continue;
      }
      k.clear();
      key_text(-2, k);
      out_ += k;
      out_ += "\t= ";
      if (v != nullptr && v == marker_) {
        out_ += "nil ;";
      } else if (v != nullptr) {
        auto [it, fresh] = seen_.try_emplace(v, std::string());
        if (fresh) {
          it->second = path + k;
          std::string sub = it->second;
          render(-1, sub, depth);
        } else {
          out_ += it->second;
          out_ += ';';
        }
      } else {
        render(-1, path, depth);
      }
      lua_pop(L_, 1);
    }
    out_ += "\r\n";
    out_ += indent;
    out_ += '}';
  }

  lua_State* L_;
  std::string& out_;
  const void* globals_ = nullptr;
  const void* loaded_ = nullptr;
  const void* marker_ = nullptr;
  std::unordered_map<const void*, std::string> seen_;
};

// Stores the value on top under name in the table at t (popping it): nil becomes the nil
// marker, and names starting with '(' collect their values in an array.
void collect(lua_State* L, int t, const char* name) {
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    push_nil_marker(L);
  }
  if (name[0] != '(') {
    lua_setfield(L, t, name);
    return;
  }
  if (lua_getfield(L, t, name) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, t, name);
  }
  lua_insert(L, -2);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pop(L, 1);
}

// Pushes the table debug.getinfo gives for ar with every option ("flnStuL"); the function
// and the active lines are on top of the stack, pushed by lua_getinfo.
void push_info(lua_State* L, const lua_Debug& ar, int func, int lines) {
  lua_createtable(L, 0, 14);
  lua_pushstring(L, ar.source);
  lua_setfield(L, -2, "source");
  lua_pushstring(L, ar.short_src);
  lua_setfield(L, -2, "short_src");
  lua_pushinteger(L, ar.linedefined);
  lua_setfield(L, -2, "linedefined");
  lua_pushinteger(L, ar.lastlinedefined);
  lua_setfield(L, -2, "lastlinedefined");
  lua_pushstring(L, ar.what);
  lua_setfield(L, -2, "what");
  lua_pushinteger(L, ar.currentline);
  lua_setfield(L, -2, "currentline");
  lua_pushinteger(L, ar.nups);
  lua_setfield(L, -2, "nups");
  lua_pushinteger(L, ar.nparams);
  lua_setfield(L, -2, "nparams");
  lua_pushboolean(L, ar.isvararg);
  lua_setfield(L, -2, "isvararg");
  lua_pushstring(L, ar.name);  // nil when unknown
  lua_setfield(L, -2, "name");
  lua_pushstring(L, ar.namewhat);
  lua_setfield(L, -2, "namewhat");
  lua_pushboolean(L, ar.istailcall);
  lua_setfield(L, -2, "istailcall");
  lua_pushvalue(L, lines);
  lua_setfield(L, -2, "activelines");
  lua_pushvalue(L, func);
  lua_setfield(L, -2, "func");
}

void push_frame(lua_State* L, lua_Debug& ar) {
  lua_getinfo(L, "nSltufL", &ar);  // pushes the function, then the active lines
  int func = lua_gettop(L) - 1, lines = lua_gettop(L);
  lua_createtable(L, 0, 3);
  int entry = lua_gettop(L);
  push_info(L, ar, func, lines);
  lua_setfield(L, entry, "info");
  lua_createtable(L, 0, ar.nups);
  int ups = lua_gettop(L);
  for (int i = 1; i <= ar.nups; ++i) {
    const char* name = lua_getupvalue(L, func, i);
    if (name == nullptr) break;
    collect(L, ups, name);
  }
  lua_setfield(L, entry, "upvalues");
  lua_newtable(L);
  int locals = lua_gettop(L);
  for (int i = 1; i <= kMaxLocals; ++i) {
    const char* name = lua_getlocal(L, &ar, i);
    if (name == nullptr) break;
    collect(L, locals, name);
  }
  lua_newtable(L);
  for (int i = 1; i <= kMaxLocals; ++i) {
    if (lua_getlocal(L, &ar, -i) == nullptr) break;
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      push_nil_marker(L);
    }
    lua_rawseti(L, -2, i);
  }
  lua_setfield(L, locals, "vararg");
  lua_setfield(L, entry, "localvalues");
  lua_replace(L, func);  // the entry takes the function's slot
  lua_pop(L, 1);         // the active lines
}

}  // namespace

void push_nil_marker(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, kNilMarkerKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, nil_marker_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kNilMarkerKey);
}

void dump_value(lua_State* L, int idx, std::string& out) {
  idx = lua_absindex(L, idx);
  Dumper d(L, out);
  d.render(idx, std::string(), 0);
}

int env_dump(lua_State* L) {
  luaL_checkany(L, 1);
  lua_settop(L, 1);
  std::string out;
  dump_value(L, 1, out);
  luax::push(L, out);
  return 1;
}

int env_printstack(lua_State* L) {
  lua_newtable(L);
  int entries = lua_gettop(L);
  lua_Debug ar;
  for (int level = kFirstLevel; level <= kLastLevel && lua_getstack(L, level, &ar); ++level) {
    push_frame(L, ar);
    lua_rawseti(L, entries, level - kFirstLevel + 1);
  }
  lua_getglobal(L, "print");
  std::string out;
  dump_value(L, entries, out);
  luax::push(L, out);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace korvane::modules
