// Fuzz harness: stored function bytecode, fed arbitrary bytes. Whatever the bytecode check
// passes, the interpreter's loader must load (a refusal means the check and the loader
// disagree); the loaded function must then survive the debug interface, a full collection
// and a dump, stripped and not, each of which must pass the check and load again. Crashes
// and memory faults show under AddressSanitizer, best with the interpreter built with it.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engines/orvex/bytecode_check.hpp"

namespace {

void expect(bool ok, const char* what, const char* detail = "") {
  if (ok) return;
  std::fprintf(stderr, "bytecode check: %s %s\n", what, detail);
  std::abort();
}

int append(lua_State*, const void* p, size_t n, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
  return 0;
}

// Loads code, which the check passed, and puts the function through what a script could do
// to it short of calling it; `depth` 0 also dumps it and repeats on the dumps.
void exercise(std::string_view code, int depth) {
  lua_State* L = luaL_newstate();
  expect(L != nullptr, "no memory for an interpreter");
  int rc = luaL_loadbufferx(L, code.data(), code.size(), "=fuzz", "b");
  expect(rc == LUA_OK, "passed, but the loader refused it:", lua_tostring(L, -1));
  lua_Debug ar;
  lua_pushvalue(L, -1);
  lua_getinfo(L, ">SlLu", &ar);  // source, lines and active lines, upvalue count
  lua_pop(L, 1);                 // the table of active lines
  for (int i = 1; lua_getlocal(L, nullptr, i) != nullptr; ++i) {
  }
  for (int i = 1; lua_getupvalue(L, -1, i) != nullptr; ++i) lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  if (depth == 0) {
    for (int strip : {1, 0}) {
      std::string again;
      expect(lua_dump(L, append, &again, strip) == 0, "the dump failed");
      expect(korvane::orvex::check_bytecode(again).ok(), "its dump does not pass");
      exercise(again, depth + 1);
    }
  }
  lua_close(L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view code(reinterpret_cast<const char*>(data), size);
  if (korvane::orvex::check_bytecode(code).ok()) exercise(code, 0);
  return 0;
}
