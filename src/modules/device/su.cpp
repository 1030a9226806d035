// The `su` module: loading it defines the global su(...), which runs its arguments as command
// lines in one root shell and returns the shell's output lines joined with "\n". Each command
// goes to the shell as the UTF-8 bytes of its text; the shell's error output is read alongside
// (so it can never fill up and stall the shell) and dropped, as is its exit status.
#include <string>

#include "engines/process/piped_command.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::modules {
namespace {

constexpr char kRootShell[] = "su";

// su(command...) -> output
int su_run(lua_State* L) {
  std::string input;
  int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    size_t len = 0;
    const char* s = luaL_tolstring(L, i, &len);
    input.append(s, len).push_back('\n');
    lua_pop(L, 1);
  }
  input += "exit\n";
  process::PipedResult result;
  Status st = process::run_piped(kRootShell, {}, input, &result);
  if (!st.ok()) luax::raise_at_caller(L, st);
  luax::push(L, process::join_lines(result.output));
  return 1;
}

int luaopen_su(lua_State* L) {
  lua_pushcfunction(L, su_run);
  lua_setglobal(L, "su");
  return 0;
}

}  // namespace

KORVANE_MODULE("su", luaopen_su);

}  // namespace korvane::modules
