// com.vintra.RootChecker: the host's check for root access. Root checkers on Android try the
// su command; here isRoot() is true when `su -c true`, found on the PATH and run with its
// standard input on /dev/null (so it can never wait for a user), exits with status 0. The
// simulated device's su (in build/toolbin) runs commands without changing the user, so the
// test is whether a working su is there, not which user it gives. Blocks while su runs.
#include "bridge/declare.hpp"
#include "engines/process/quiet_command.hpp"

namespace korvane::platform {
namespace {

bool is_root() {
  int status = 1;
  return process::run_quiet("su", {"-c", "true"}, &status).ok() && status == 0;
}

const bridge::Declare<> kRootChecker("com.vintra.RootChecker", [](auto& c) { c.static_method("isRoot", is_root); });

}  // namespace
}  // namespace korvane::platform
