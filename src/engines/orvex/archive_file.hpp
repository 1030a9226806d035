// Archive files on disk. ArchiveWriter writes an archive to a temporary file beside its path
// and moves it into place on commit, so a failed export leaves an earlier file at the path
// as it was; read_archive_file loads a whole archive. Owns its file; one thread.
#pragma once

#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::orvex {

class ArchiveWriter {
 public:
  ArchiveWriter() = default;
  ~ArchiveWriter();  // an uncommitted temporary file is removed
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  Status open(const std::string& path);
  Status write(std::string_view bytes);
  // Closes the temporary file and renames it to the path.
  Status commit();

 private:
  void discard();
  int fd_ = -1;
  std::string path_, temp_;
};

Status read_archive_file(const std::string& path, std::string* out);

}  // namespace korvane::orvex
