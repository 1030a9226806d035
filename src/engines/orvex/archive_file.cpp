/*
 * Builds an archive in a uniquely named sibling file that replaces the target by rename, and loads
 * a whole archive into a string. A writer goes through open, any number of writes, then commit.
 * While temp_ is set, a leftover may exist on disk; discard, run by open and the destructor,
 * removes it.
 */
#include "engines/orvex/archive_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::orvex {
namespace {

// Reads errno, so it must run before any later call can overwrite it.
Status io_error(const char* what, const std::string& path) {
  return Status::IoError(std::string(what) + "::" + path + "::" + std::strerror(errno));
}

}  // namespace

ArchiveWriter::~ArchiveWriter() { discard(); }

void ArchiveWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Status ArchiveWriter::open(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  discard();
  path_ = path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id separates processes and the counter separates writers within one; a name
    // already taken gives EEXIST and the next number is tried.
    temp_ = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return Status::Ok();
    if (errno != EEXIST) break;
  }
  Status st = io_error("无法创建归档文件", path);
  temp_.clear();
  return st;
}

Status ArchiveWriter::write(std::string_view bytes) {
  if (fd_ < 0) return Status::IoError("归档文件未打开");
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error("写入归档文件失败", path_);
    bytes.remove_prefix(size_t(n));
  }
  return Status::Ok();
}

// If close or rename fails, temp_ stays set, so the destructor or a later open removes the file.
Status ArchiveWriter::commit() {
  if (fd_ < 0) return Status::IoError("归档文件未打开");
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return io_error("写入归档文件失败", path_);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return io_error("写入归档文件失败", path_);
  temp_.clear();
  return Status::Ok();
}

Status read_archive_file(const std::string& path, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error("无法打开归档文件", path);
  struct stat sb;
  Status st;
  if (::fstat(fd, &sb) != 0) st = io_error("无法读取归档文件", path);
  out->clear();
  // The size is only a hint for reserve: the loop reads to the end of the file, and a failure part
  // way leaves the bytes so far in out.
  if (st.ok() && S_ISREG(sb.st_mode)) out->reserve(size_t(sb.st_size));
  char buf[1 << 16];
  while (st.ok()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) st = io_error("无法读取归档文件", path);
    if (n <= 0) break;
    out->append(buf, size_t(n));
  }
  ::close(fd);
  return st;
}

}  // namespace korvane::orvex
