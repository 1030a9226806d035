/*
 * Ties one process-wide run to the Lua states that work in it. Runtime publishes itself through a
 * global pointer, which the print replacement checks before it logs, so printing also works with
 * no run alive. An Interpreter opens the stock libraries first and then overrides parts of them,
 * and its run methods load a chunk and pass it to pcall, which turns a Lua error into a Status and
 * leaves the stack as it was below the call.
 */
#include "host/runtime.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/chunk_loader.hpp"
#include "host/library_files.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::host {
namespace {

Runtime* g_runtime = nullptr;

// Rewrites package.path in search order: script folder, shared Lua folder, stock path, then the
// autoload entries. With script_dir "/a" the result starts "/a/?.lua;", and an empty folder
// becomes ".".
void set_search_path(lua_State* L, const std::string& script_dir) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  // Copied before the pop, since Lua may free the string once it is off the stack.
  std::string rest = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  std::string dir = script_dir.empty() ? "." : script_dir;
  std::string share = share_dir();
  std::string path =
      dir + "/?.lua;" + share + "/lua/?.lua;" + share + "/lua/?/init.lua;" + rest + ";" + autoload_search_path(dir);
  lua_pushstring(L, path.c_str());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

}  // namespace

// looper_ reads config_ and not the moved-from parameter, which works because config_ is declared
// before looper_ in the class. On a second instance the throw leaves the first one registered, as
// the destructor of a half-built object does not run.
Runtime::Runtime(HostConfig config)
    : config_(std::move(config)), looper_(config_.virtual_time), log_(SystemLog::default_path()) {
  if (g_runtime != nullptr) throw std::logic_error("one host runtime per process");
  g_runtime = this;
}

// The body runs before the members are destroyed, so exists() is already false while the looper's
// close hooks run.
Runtime::~Runtime() { g_runtime = nullptr; }

Runtime& Runtime::current() {
  if (g_runtime == nullptr) throw std::logic_error("no host runtime");
  return *g_runtime;
}

bool Runtime::exists() { return g_runtime != nullptr; }

int host_print(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");  // as stock print: a script may replace it
  // The line is built whole before any output, so a failing tostring prints nothing of it. Lengths
  // are passed explicitly to keep embedded zero bytes.
  std::string line;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (s == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line.append(s, len);
    lua_pop(L, 1);
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (Runtime::exists()) Runtime::current().log().write('I', "lua", line);
  return 0;
}

int host_exit(lua_State* L) {
  int status;
  if (lua_isboolean(L, 1)) status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
  // Closed before the flush, so that what finalizers write is flushed too; _exit itself flushes no
  // stdio buffers.
  if (lua_toboolean(L, 2)) lua_close(L);
  std::fflush(nullptr);
  _exit(status);
}

Interpreter::Interpreter(Runtime& rt) : L_(luaL_newstate()) {
  if (L_ == nullptr) throw std::bad_alloc();
  // Must come before the overrides below, because opening the libraries creates the print, os and
  // package entries they replace.
  luaL_openlibs(L_);
  lua_pushcfunction(L_, host_print);
  lua_setglobal(L_, "print");
  lua_getglobal(L_, "os");
  lua_pushcfunction(L_, host_exit);
  lua_setfield(L_, -2, "exit");
  lua_pop(L_, 1);
  set_search_path(L_, rt.config().device.script_dir);
  luax::install_builtins(L_);
}

Interpreter::~Interpreter() { lua_close(L_); }

Status Interpreter::pcall(int nargs, int nresults) {
  // Index of the function. With 5 values on the stack and nargs 2 it is 3: the handler goes in at
  // 3, the function moves to 4, and removing index 3 afterwards leaves just the results or the
  // error.
  int base = lua_gettop(L_) - nargs;
  lua_pushcfunction(L_, luax::traceback_handler);
  lua_insert(L_, base);
  int rc = lua_pcall(L_, nargs, nresults, base);
  lua_remove(L_, base);
  if (rc == LUA_OK) return Status::Ok();
  std::string msg = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(error object)";
  lua_pop(L_, 1);
  return Status::InvalidArgument(msg);
}

Status Interpreter::run_string(const std::string& text, const std::string& chunkname) {
  if (load_chunk(L_, text, chunkname.c_str(), nullptr) != LUA_OK) {
    std::string msg = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return Status::InvalidArgument(msg);
  }
  return pcall(0, 0);
}

void Interpreter::set_arg(const std::vector<std::string>& before, const std::string& zero,
                          const std::vector<std::string>& after) {
  lua_createtable(L_, static_cast<int>(after.size()), static_cast<int>(before.size()) + 1);
  // Cast to a signed type before negating, as a negated size_t would wrap. Two entries give first
  // = -2, so they land at arg[-2] and arg[-1].
  const auto first = -static_cast<lua_Integer>(before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    lua_pushstring(L_, before[i].c_str());
    lua_rawseti(L_, -2, first + static_cast<lua_Integer>(i));
  }
  lua_pushstring(L_, zero.c_str());
  lua_rawseti(L_, -2, 0);
  for (size_t i = 0; i < after.size(); ++i) {
    lua_pushstring(L_, after[i].c_str());
    lua_rawseti(L_, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setglobal(L_, "arg");
}

Status Interpreter::run_file(const std::string& path, const std::vector<std::string>& args,
                             const std::vector<std::string>& before) {
  // Set before loading, so the global stays changed even when the file fails to load.
  set_arg(before, path, args);
  if (load_file(L_, path.c_str(), nullptr) != LUA_OK) {
    std::string msg = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return Status::InvalidArgument(msg);
  }
  for (const std::string& a : args) lua_pushstring(L_, a.c_str());
  return pcall(static_cast<int>(args.size()), 0);
}

}  // namespace korvane::host
