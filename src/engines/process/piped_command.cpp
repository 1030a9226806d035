/*
 * Starts a child on three pipes, then serves all of them from one poll loop on the calling thread.
 * The order matters: the parent drops the child's pipe ends after the spawn, pumps until both
 * outputs end, and only then waits. Waiting earlier could hang on a child stuck writing to a full
 * pipe.
 */
#include "engines/process/piped_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engines/process/spawn.hpp"

namespace korvane::process {
namespace {

// Owns both descriptors, 0 for reading and 1 for writing, with -1 for a closed end. Pass it by
// reference, since a copy would close the same descriptors again.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  // With close-on-exec the child keeps only the dup2 copies; an inherited write end of its own
  // input would keep it from ever seeing end of input.
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

// Writing to a program that has already ended must not raise SIGPIPE in the host: the signal
// is blocked on this thread while the input is written, and one left pending is taken.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Noted before blocking, so that a SIGPIPE already pending for the host is not swallowed by
    // the destructor.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeBlock() {
    if (!was_pending_) {
      timespec zero{0, 0};
      // The zero timeout takes a pending signal without waiting. This must come before the old
      // mask is restored, which would deliver it.
      while (sigtimedwait(&set_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t set_, old_;
  bool was_pending_ = false;
};

// Writes what is left of input, reads both outputs, until the outputs have ended.
void pump(Pipe& in, Pipe& out, Pipe& err, std::string_view input, PipedResult* result) {
  size_t written = 0;
  // Without input the child gets end of file at once. Otherwise writes must not block, or parent
  // and child could each wait on a full pipe.
  if (input.empty()) in.close_end(1);
  else ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  char buf[16384];
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    // poll ignores negative descriptors, so a closed end simply reports no events.
    pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
      ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A full pipe or an interrupt is tried again on the next round. Any other error, such as
      // EPIPE from a child that stopped reading, ends the input but not the reading of the
      // outputs.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.close_end(1);
    }
    Pipe* readers[2] = {&out, &err};
    std::string* sinks[2] = {&result->output, &result->error_output};
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive with data still buffered, so reading goes on until read returns 0.
      if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      ssize_t n = ::read(readers[i]->fd[0], buf, sizeof buf);
      if (n > 0) sinks[i]->append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) readers[i]->close_end(0);
    }
  }
  // The outputs may end before the input is used up; closing here lets a child still reading its
  // input finish before it is waited for.
  in.close_end(1);
}

}  // namespace

Status run_piped(const std::string& program, const std::vector<std::string>& args,
                 std::string_view input, PipedResult* result) {
  *result = PipedResult();
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open())
    return Status::IoError(std::string("Cannot run program \"") + program + "\": " + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  pid_t pid = -1;
  Status st = spawn(program, args, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  if (!st.ok()) return st;
  // While the parent held a write end of either output, its read would never report end of file.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  {
    // Blocked only after the spawn, because the child inherits the caller's signal mask.
    SigpipeBlock block;
    pump(in, out, err, input, result);
  }
  result->exit_status = wait_for(pid);
  return Status::Ok();
}

// "a\r\nb\n" gives "a\nb", and "a\n\n" gives "a\n": only the final break is dropped, so an empty
// line before it survives.
std::string join_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) out += '\n';  // a break that ends the text ends the last line
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace korvane::process
