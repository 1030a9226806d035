/*
 * Both runners share one spawn with the standard streams on /dev/null and differ in who waits for
 * the child: the caller, or a detached thread.
 */
#include "engines/process/quiet_command.hpp"

#include <fcntl.h>

#include <thread>

#include "engines/process/spawn.hpp"

namespace korvane::process {
namespace {

Status spawn_quiet(const std::string& program, const std::vector<std::string>& args, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Status st = spawn(program, args, &actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  return st;
}

}  // namespace

Status run_quiet(const std::string& program, const std::vector<std::string>& args, int* exit_status) {
  pid_t pid = -1;
  Status st = spawn_quiet(program, args, &pid);
  // On a failed start *exit_status keeps its old value.
  if (st.ok()) *exit_status = wait_for(pid);
  return st;
}

Status start_quiet(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = -1;
  Status st = spawn_quiet(program, args, &pid);
  // Something must wait for the child, or it would stay a zombie after it ends. The pid is
  // captured by value because this frame is gone by then.
  if (st.ok()) std::thread([pid] { wait_for(pid); }).detach();
  return st;
}

// it's becomes 'it'\''s': close the quotes, add an escaped quote, open them again. Empty text
// gives '', still one word.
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
