// DownloadFile: the file a download writes, kept apart from its target until the transfer has
// succeeded. Bytes go to a temporary file in the target's folder; commit() renames it over the
// target, discard() (and the destructor) removes it, so a failed download never touches what
// the target held. One owner; not for sharing between threads.
#pragma once

#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::http {

class DownloadFile {
 public:
  DownloadFile() = default;
  ~DownloadFile() { discard(); }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Creates the temporary file for target. A target that is a symbolic link is replaced at
  // the file it names; an existing target's permission bits carry over. Fails with
  // "cannot open file '<target>': <reason>".
  Status open(const std::string& target);
  bool is_open() const { return fd_ >= 0; }

  // Appends bytes; fails with "cannot write file '<target>': <reason>".
  Status write(std::string_view bytes);

  // Flushes the bytes to the disk and renames the temporary file over the target.
  Status commit();

  // Removes the temporary file; the target stays as it was.
  void discard();

 private:
  Status error(const char* what) const;

  std::string target_;  // as the caller named it, for messages
  std::string final_;   // the path renamed over: target_ with its links resolved
  std::string temp_;
  int fd_ = -1;
};

}  // namespace korvane::http
