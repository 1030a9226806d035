// SystemLog: the host's system log, one file of records shared by the host process and the
// `logcat` command it puts on the PATH of every shell it starts. Writing is thread-safe.
//
// file   := record*
// record := epoch_ms:dec ' ' pid:dec ' ' tid:dec ' ' level:char ' ' tag '\t' message '\n'
// message escapes '\\' as "\\\\" and '\n' as "\\n", so a record is always one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::host {

struct LogRecord {
  int64_t epoch_ms = 0;
  int pid = 0;
  int tid = 0;
  char level = 'I';  // V D I W E F A
  std::string tag;
  std::string message;
};

class SystemLog {
 public:
  // The log file named by $KORVANE_SYSTEM_LOG, else a per-user default under the temp folder.
  static std::string default_path();

  explicit SystemLog(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  void write(char level, std::string_view tag, std::string_view message) const;
  std::vector<LogRecord> read() const;
  void clear() const;

  // "[ 12-23 09:17:42.123  1234: 1234 I/lua      ]" followed by the message and a blank line.
  static std::string format_long(const LogRecord& r);

 private:
  std::string path_;
};

}  // namespace korvane::host
