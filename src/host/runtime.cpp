#include "host/runtime.hpp"

#include <cstdio>
#include <stdexcept>

#include "host/chunk_loader.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::host {
namespace {

Runtime* g_runtime = nullptr;

void set_search_path(lua_State* L, const std::string& script_dir) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  std::string rest = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  std::string dir = script_dir.empty() ? "." : script_dir;
  std::string share = KORVANE_SHARE_DIR;
  std::string path = dir + "/?.lua;" + share + "/lua/?.lua;" + share + "/lua/?/init.lua;" + rest;
  lua_pushstring(L, path.c_str());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

}  // namespace

Runtime::Runtime(HostConfig config)
    : config_(std::move(config)), looper_(config_.virtual_time), log_(SystemLog::default_path()) {
  if (g_runtime != nullptr) throw std::logic_error("one host runtime per process");
  g_runtime = this;
}

Runtime::~Runtime() { g_runtime = nullptr; }

Runtime& Runtime::current() {
  if (g_runtime == nullptr) throw std::logic_error("no host runtime");
  return *g_runtime;
}

bool Runtime::exists() { return g_runtime != nullptr; }

int host_print(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    luaL_tolstring(L, i, nullptr);
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  std::fwrite(text, 1, len, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (Runtime::exists()) Runtime::current().log().write('I', "lua", std::string_view(text, len));
  return 0;
}

Interpreter::Interpreter(Runtime& rt) : L_(luaL_newstate()) {
  if (L_ == nullptr) throw std::bad_alloc();
  luaL_openlibs(L_);
  lua_pushcfunction(L_, host_print);
  lua_setglobal(L_, "print");
  set_search_path(L_, rt.config().device.script_dir);
  luax::install_builtins(L_);
}

Interpreter::~Interpreter() { lua_close(L_); }

Status Interpreter::pcall(int nargs, int nresults) {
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

Status Interpreter::run_file(const std::string& path, const std::vector<std::string>& args) {
  lua_createtable(L_, static_cast<int>(args.size()), 1);
  lua_pushstring(L_, path.c_str());
  lua_rawseti(L_, -2, 0);
  for (size_t i = 0; i < args.size(); ++i) {
    lua_pushstring(L_, args[i].c_str());
    lua_rawseti(L_, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setglobal(L_, "arg");
  if (load_file(L_, path.c_str(), nullptr) != LUA_OK) {
    std::string msg = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return Status::InvalidArgument(msg);
  }
  for (const std::string& a : args) lua_pushstring(L_, a.c_str());
  return pcall(static_cast<int>(args.size()), 0);
}

}  // namespace korvane::host
