#include "engines/process/quiet_command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace korvane::process {
namespace {

Status spawn_quiet(const std::string& program, const std::vector<std::string>& args, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rc = posix_spawnp(pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return Status::IoError("Cannot run program \"" + program + "\": error=" + std::to_string(rc) + ", " +
                           std::strerror(rc));
  return Status::Ok();
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

Status run_quiet(const std::string& program, const std::vector<std::string>& args, int* exit_status) {
  pid_t pid = -1;
  Status st = spawn_quiet(program, args, &pid);
  if (st.ok()) *exit_status = wait_for(pid);
  return st;
}

Status start_quiet(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = -1;
  Status st = spawn_quiet(program, args, &pid);
  if (st.ok()) std::thread([pid] { wait_for(pid); }).detach();
  return st;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

}  // namespace korvane::process
