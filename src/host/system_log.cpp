/*
 * Appends log records to a shared text file and reads them back. write turns a record into one
 * escaped line, and read passes each line through parse_line, which reverses the escaping. No file
 * stays open between calls; the path is the only state an object keeps.
 */
#include "host/system_log.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace korvane::host {
namespace {

std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Backslashes are doubled so that a real newline (written as \n) differs from a backslash
    // followed by n (written as \\n).
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

bool parse_line(const std::string& line, LogRecord& r) {
  // The first tab ends the header, so later tabs belong to the message.
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return false;
  char tag[256] = {0};
  long long ms = 0;
  int pid = 0, tid = 0;
  char level = 0;
  std::string head = line.substr(0, tab);
  // The width 255 leaves room for the terminating zero in tag. All five fields must convert, or
  // the line is rejected before r is changed.
  if (std::sscanf(head.c_str(), "%lld %d %d %c %255s", &ms, &pid, &tid, &level, tag) != 5)
    return false;
  r.epoch_ms = ms;
  r.pid = pid;
  r.tid = tid;
  r.level = level;
  r.tag = tag;
  r.message = unescape(std::string_view(line).substr(tab + 1));
  return true;
}

}  // namespace

std::string SystemLog::default_path() {
  // An empty variable counts as unset, here and for TMPDIR.
  if (const char* p = std::getenv("KORVANE_SYSTEM_LOG"); p && *p) return p;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-" + std::to_string(getuid()) +
         ".log";
}

void SystemLog::write(char level, std::string_view tag, std::string_view message) const {
  auto now = std::chrono::system_clock::now();
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::string line = std::to_string(ms) + ' ' + std::to_string(getpid()) + ' ' +
                     std::to_string(static_cast<long>(syscall(SYS_gettid))) + ' ' + level + ' ' +
                     std::string(tag.empty() ? "?" : tag) + '\t' + escape(message) + '\n';
  // One write(2) of an O_APPEND file per record keeps records whole across threads and processes.
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Logging is best effort: a record that cannot be written is dropped without an error.
  if (fd < 0) return;
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

// A missing file gives an empty list, and lines that do not parse are skipped.
std::vector<LogRecord> SystemLog::read() const {
  std::vector<LogRecord> out;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    LogRecord r;
    if (parse_line(line, r)) out.push_back(std::move(r));
  }
  return out;
}

void SystemLog::clear() const {
  // Without O_CREAT, clearing a missing log does not create it. Writers append, so their next
  // record lands at the new end.
  int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

std::string SystemLog::format_long(const LogRecord& r) {
  // Splits the time into seconds and a remainder: 1500 ms is second 1 and .500. The date is shown
  // in local time.
  std::time_t secs = static_cast<std::time_t>(r.epoch_ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char head[160];
  std::snprintf(head, sizeof head, "[ %02d-%02d %02d:%02d:%02d.%03d %5d:%5d %c/%-8s ]\n",
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(r.epoch_ms % 1000), r.pid, r.tid, r.level, r.tag.c_str());
  return head + r.message + "\n\n";
}

}  // namespace korvane::host
