// Runtime: the state of one host run (options, UI looper, system log), created once by the
// `korvane run` command before any interpreter. Interpreter: one Lua state of the run, used
// by one thread only; it owns its lua_State.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engines/status.hpp"
#include "host/looper.hpp"
#include "host/system_log.hpp"
#include "platform/device.hpp"

namespace korvane::host {

struct HostConfig {
  platform::DeviceConfig device;        // package name, script folder, screen, density, sdk
  bool page_project = false;            // host activity is the page host "TesselActivity"
  std::vector<std::string> autoload;    // the page host's auto-load list
  bool service = false;                 // host context is a service instead of an activity
  bool virtual_time = false;
  double timeout_seconds = 0;           // 0: unbounded
  bool print_tree = false;
  // At the end of the run, a PNG of the screen goes to snapshot_path (none when empty), with
  // each view's bounds and id drawn when snapshot_bounds.
  std::string snapshot_path;
  bool snapshot_bounds = false;
  // The command line before the script, the executable first: `arg`'s negative indices, as
  // the stock interpreter sets them (so a script can find the program that runs it).
  std::vector<std::string> command_line;
  // Statements run, in order, before the script (the stock interpreter's -e).
  std::vector<std::string> statements;
};

class Runtime {
 public:
  explicit Runtime(HostConfig config);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The run's runtime; valid while the Runtime object lives.
  static Runtime& current();
  static bool exists();

  const HostConfig& config() const { return config_; }
  Looper& looper() { return looper_; }
  const SystemLog& log() const { return log_; }

  // Uncaught errors of runtime work reported so far: the run's exit status is 1 if any.
  void count_uncaught_error() { ++uncaught_errors_; }
  int uncaught_errors() const { return uncaught_errors_; }

 private:
  std::atomic<int> uncaught_errors_{0};
  HostConfig config_;
  Looper looper_;
  SystemLog log_;
};

class Interpreter {
 public:
  // A fresh interpreter: standard libraries, the host's print, the module search path
  // starting with the script directory, the built-in modules and library extensions.
  explicit Interpreter(Runtime& rt);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  lua_State* state() const { return L_; }

  // Loads and runs the script at path with args as `...` and `arg` (before: arg[-n] to
  // arg[-1]); on failure the status carries the message followed by the traceback.
  Status run_file(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& before = {});
  // Sets the global `arg`: before at arg[-n] to arg[-1], zero at arg[0], after from arg[1].
  void set_arg(const std::vector<std::string>& before, const std::string& zero,
               const std::vector<std::string>& after);
  // Runs source text as a chunk named chunkname; failures as in run_file.
  Status run_string(const std::string& text, const std::string& chunkname);

  // Calls the function on top of the stack with nargs arguments below it... in protected
  // mode with a traceback handler; pops it and its arguments. nresults as in lua_pcall.
  Status pcall(int nargs, int nresults);

 private:
  lua_State* L_;
};

// The interpreter's print: each argument through the global tostring (as stock print), the
// line to stdout and the system log under the tag "lua".
int host_print(lua_State* L);

// The interpreter's os.exit: stock statuses (true, false or a number) and the optional closing
// of the calling interpreter, then every output stream flushed and the process ended at once,
// without tearing down what other threads of the run still use.
int host_exit(lua_State* L);

}  // namespace korvane::host
