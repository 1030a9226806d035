// File and Env: the positioned file access that the database engine does all its I/O
// through. PosixEnv opens real files (pread/pwrite and read-only shared mappings, counting its
// system calls); MemEnv keeps
// files in memory and can fail chosen reads or writes, for tests. A File is used by one
// thread; an Env may be shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engines/status.hpp"

namespace korvane::orvex {

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at off; *got is the count, short only at the end of the file.
  virtual Status read_at(uint64_t off, char* dst, size_t n, size_t* got) = 0;
  virtual Status write_at(uint64_t off, const char* src, size_t n) = 0;
  virtual Status size(uint64_t* out) = 0;
  virtual Status truncate(uint64_t size) = 0;
  virtual Status close() = 0;
  // System calls made on this file so far (0 for files that make none).
  virtual uint64_t calls() const { return 0; }
  // Writes and truncations made to the file so far through every File of this process that
  // has it open, this one included: a count that moves without this File's writes means
  // another opener changed the file. Each write_at or truncate call counts once.
  virtual uint64_t changes() const { return 0; }
  // A read-only view of the file's first len bytes that shares the file's page cache, so
  // every write to the file, by any opener, shows in it at once. len may pass the end of the
  // file; only bytes inside the file may be touched (a page past the end faults). The view
  // replaces the previous one of this File and lives until the next map call or close;
  // len 0 releases it. nullptr when the file cannot be mapped (reads then go through read_at).
  virtual const char* map(uint64_t len) {
    (void)len;
    return nullptr;
  }
  // True once a read through the view touched a page past the file's end (the file was cut
  // shorter by another process after its size was last seen): that page reads as zeros until
  // the file is mapped again.
  virtual bool view_spoiled() const { return false; }
};

enum class OpenMode {
  kUpdate,  // read and write; the file must exist
  kCreate,  // read and write; created or truncated
};

class Env {
 public:
  virtual ~Env() = default;
  virtual Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) = 0;
  virtual bool exists(const std::string& path) = 0;
};

// The process-wide POSIX environment.
Env* posix_env();

// In-memory files. fail_* make the n-th next call of that kind on any file fail with an
// I/O error (0 = never); counters run down with each call.
class MemEnv : public Env {
 public:
  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override;
  bool exists(const std::string& path) override { return files_.count(path) != 0; }

  std::string& contents(const std::string& path) { return *files_[path]; }
  void fail_read_after(int n) { fail_read_ = n; }
  void fail_write_after(int n) { fail_write_ = n; }
  // After the next n writes (or truncations) every one fails: the files keep what those n
  // wrote, as when the process stopped there. -1: never (the default).
  void stop_writes_after(int64_t n) { stop_after_ = n; }
  // Writes and truncations made so far on any file.
  uint64_t writes() const { return writes_; }

 private:
  friend class MemFile;
  bool trip(int& counter);
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<std::string, std::shared_ptr<uint64_t>> changes_;
  bool stopped();
  int fail_read_ = 0;
  int fail_write_ = 0;
  int64_t stop_after_ = -1;
  uint64_t writes_ = 0;
};

}  // namespace korvane::orvex
