// java.io: File and the PrintStreams of System.out and System.err.
//
// java.io.File: a path name on this machine's real file system, normalised as Java does
// (repeated and trailing '/' removed); relative paths resolve against the run's working
// folder. Immutable, so it may be shared between threads.
#pragma once

#include <string>

#include "bridge/declare.hpp"

namespace korvane::platform {

class File : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.io.File";
  explicit File(const std::string& path);
  File(const std::string& parent, const std::string& child);
  const std::string& path() const { return path_; }
  std::string name() const;
  // The parent path, or empty when the path has no '/' to cut at.
  std::string parent() const;
  std::string absolute_path() const;
  std::string to_string() const override { return path_; }
  bool equals(const bridge::Object& other) const override;
  int32_t hash_code() const override;

 private:
  std::string path_;
};

std::shared_ptr<File> make_file(const std::string& path);

// java.io.PrintStream over a file descriptor of the process (1 stdout, 2 stderr); one per
// descriptor.
bridge::Ref print_stream(int fd);

}  // namespace korvane::platform
