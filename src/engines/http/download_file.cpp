/*
 * Writes a download to a temporary file beside its destination and renames it into place on
 * commit, so the destination keeps its old content until then. open must succeed before write and
 * commit; discard closes and removes the temporary.
 */
#include "engines/http/download_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvane::http {

Status DownloadFile::error(const char* what) const {
  return Status::IoError(std::string(what) + " '" + target_ + "': " + std::strerror(errno));
}

Status DownloadFile::open(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  discard();
  target_ = target;
  final_ = target;
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    // Resolving links makes the later rename replace the file a symlink points to, not the link
    // itself.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      final_ = real;
      std::free(real);
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = final_ + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    // Only a name clash is retried, with the next counter value.
    if (errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Status st = error("cannot open file");
    // Cleared so that a later discard does not unlink a file this object did not create.
    temp_.clear();
    return st;
  }
  if (exists && S_ISREG(existing.st_mode)) (void)::fchmod(fd_, existing.st_mode & 07777);
  return Status::Ok();
}

Status DownloadFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error("cannot write file");
    // A write may take only part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

Status DownloadFile::commit() {
  if (::fsync(fd_) != 0) return error("cannot write file");
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 || ::rename(temp_.c_str(), final_.c_str()) != 0) {
    // Built before discard, whose system calls may overwrite errno.
    Status st = error("cannot write file");
    discard();
    return st;
  }
  temp_.clear();
  return Status::Ok();
}

void DownloadFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace korvane::http
