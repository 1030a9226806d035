// Small helpers over the Lua C API shared by the bindings: a stack guard, raising an engine
// status as a Lua error, and userdata handles. Header-only apart from raise_status.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::luax {

// Restores the stack top on scope exit (also when a Lua error unwinds as a C++ exception).
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L_, top_); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* L_;
  int top_;
};

inline std::string_view to_view(lua_State* L, int idx) {
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  return s ? std::string_view(s, len) : std::string_view();
}

inline std::string_view check_view(lua_State* L, int arg) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, arg, &len);
  return std::string_view(s, len);
}

// The path or file name at arg; one holding a zero byte raises, since every system call
// would cut it there and act on another file.
inline std::string check_path(lua_State* L, int arg) {
  std::string_view s = check_view(L, arg);
  if (s.find('\0') != std::string_view::npos) luaL_argerror(L, arg, "path contains a zero byte");
  return std::string(s);
}

inline void push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }

// The text tostring gives for the value at idx (its __tostring included); the stack is left as
// it was.
inline std::string to_text(lua_State* L, int idx) {
  size_t len = 0;
  const char* s = luaL_tolstring(L, idx, &len);
  std::string text(s, len);
  lua_pop(L, 1);
  return text;
}

// Raises the status' message as a Lua error without position. Never returns.
[[noreturn]] void raise_status(lua_State* L, const Status& st);

// Raises msg as a Lua error positioned at the script line that called the running C
// function (as luaL_error does). Never returns.
[[noreturn]] void raise_at_caller(lua_State* L, std::string_view msg);
[[noreturn]] inline void raise_at_caller(lua_State* L, const Status& st) {
  raise_at_caller(L, std::string_view(st.message()));
}

// Raises msg as a Lua error without position information. Never returns.
[[noreturn]] void raise_message(lua_State* L, std::string_view msg);

// A message handler for lua_pcall: the error text (or the text form of an error object)
// followed by the traceback.
int traceback_handler(lua_State* L);

// Creates a full userdata holding a T constructed from args, with the metatable named tname.
template <typename T, typename... Args>
T* new_userdata(lua_State* L, const char* tname, Args&&... args) {
  void* mem = lua_newuserdata(L, sizeof(T));
  T* obj = new (mem) T(std::forward<Args>(args)...);
  luaL_setmetatable(L, tname);
  return obj;
}

// A __gc that runs T's destructor.
template <typename T>
int destroy_userdata(lua_State* L) {
  static_cast<T*>(lua_touserdata(L, 1))->~T();
  return 0;
}

}  // namespace korvane::luax
