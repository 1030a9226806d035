// `su` (installed in toolbin): the root shell of the simulated device. No password; runs
// `-c CMD`, or the lines of its standard input until `exit` or end of input, in one `sh`
// (so cd and variables carry over from line to line). Each command line is written to the
// system log (tag "su", level I) before it is handed to the shell.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/command.hpp"
#include "host/system_log.hpp"

namespace korvane::cli {
namespace {

void log_command(const std::string& line) {
  host::SystemLog(host::SystemLog::default_path()).write('I', "su", line);
}

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool is_exit(const std::string& line) {
  size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return false;
  size_t e = line.find_last_not_of(" \t\r");
  std::string word = line.substr(b, e - b + 1);
  return word == "exit" || word.starts_with("exit ");
}

int run_lines() {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    std::perror("su: pipe");
    return 1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("su: fork");
    return 1;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[0], 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execlp("sh", "sh", static_cast<char*>(nullptr));
    std::perror("su: sh");
    ::_exit(127);
  }
  ::close(pipe_fds[0]);
  ::signal(SIGPIPE, SIG_IGN);  // the shell may exit before all lines are sent
  std::string line;
  while (std::getline(std::cin, line)) {
    log_command(line);
    if (!write_all(pipe_fds[1], line + "\n")) break;  // the shell has ended
    if (is_exit(line)) break;
  }
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status(status);
}

int su_main(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" || args[i] == "--command") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "su: option -c needs a command\n");
        return 2;
      }
      log_command(args[i + 1]);
      std::fflush(nullptr);
      ::execlp("sh", "sh", "-c", args[i + 1].c_str(), static_cast<char*>(nullptr));
      std::perror("su: sh");
      return 127;
    }
  }
  return run_lines();  // other arguments (a user name, "-") change nothing: the user is root
}

KORVANE_COMMAND("su", su_main, nullptr);

}  // namespace
}  // namespace korvane::cli
