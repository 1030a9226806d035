// Running and ending executable files, and the root check, of `luazh`. Every path and name
// reaches its command as one argument: handed to a program without a shell, or, where a
// root shell takes a command line, written in single quotes, so names holding shell syntax
// (";", "$(...)", quotes, line feeds) run nothing else. Whether the commands succeed is not
// reported.
#include <string>

#include "engines/process/quiet_command.hpp"
#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

using process::shell_quoted;

std::string script_dir(lua_State* L) {
  call_activity(L, "getScriptDir", 0, 1);
  std::string dir = luax::to_text(L, -1);
  lua_pop(L, 1);
  return dir;
}

// The script directories whose binaries run as root: the app's own files folder, and the
// projects of the environment's editor.
bool root_mode(lua_State* L, const std::string& dir) {
  return dir == "/data/user/0/" + own_package(L) + "/files" || dir.find("/sdcard/Morvid/project/") != std::string::npos;
}

void show_message(lua_State* L, int arg) {
  if (lua_isnoneornil(L, arg)) return;
  push_name(L, "提示");
  lua_pushvalue(L, arg);
  lua_call(L, 1, 0);
}

// 执行二进制(name, message): the mode is set before the file starts; the file is not waited for.
int zh_run_binary(lua_State* L) {
  std::string dir = script_dir(L);
  std::string path = dir + "/" + luax::check_path(L, 1);
  int status = 0;
  if (root_mode(L, dir)) {
    (void)process::run_quiet("su", {"-c", "chmod 777 " + shell_quoted(path)}, &status);
    (void)process::start_quiet("su", {"-c", shell_quoted(path)});
  } else {
    (void)process::run_quiet("chmod", {"777", path}, &status);
    (void)process::start_quiet(path, {});
  }
  show_message(L, 2);
  return 0;
}

// 结束二进制(name, message): su reads end of input at once, so the probe ends whether or not
// the device grants root, instead of opening a root shell that waits for commands.
int zh_kill_binary(lua_State* L) {
  std::string name = luax::check_path(L, 1);
  int status = 1;
  if (process::run_quiet("su", {}, &status).ok() && status == 0) {
    import(L, "su");
    push_name(L, "su");
    luax::push(L, "killall -9 -- " + shell_quoted(name));  // a name may start with "-"
    lua_call(L, 1, 0);
  } else {
    (void)process::run_quiet("pkill", {"-9", "--", name}, &status);
  }
  show_message(L, 2);
  return 0;
}

int zh_is_root(lua_State* L) {
  call_static(L, "com.vintra.RootChecker", "isRoot", 0);
  return 1;
}

const Function kFunctions[] = {
    {"执行二进制", nullptr, zh_run_binary},
    {"结束二进制", nullptr, zh_kill_binary},
    {"判断root权限", nullptr, zh_is_root},
};

}  // namespace

void define_processes(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
