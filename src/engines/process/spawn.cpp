/*
 * Wraps posix_spawnp and waitpid for the command runners; each pid from a successful spawn should
 * go to wait_for once, which reaps it.
 */
#include "engines/process/spawn.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace korvane::process {

Status spawn(const std::string& program, const std::vector<std::string>& args,
             const posix_spawn_file_actions_t* actions, pid_t* pid) {
  std::vector<char*> argv;
  // The pointers borrow from program and args, which outlive the call; the spawn does not write
  // through them.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The error number is the return value, not errno. The child gets this process's environment.
  int rc = posix_spawnp(pid, program.c_str(), actions, nullptr, argv.data(), environ);
  if (rc != 0)
    return Status::IoError("Cannot run program \"" + program + "\": error=" + std::to_string(rc) + ", " +
                           std::strerror(rc));
  return Status::Ok();
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // Only an interrupted wait is repeated; other errors, such as no such child, would repeat
    // forever.
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace korvane::process
