// `korvane fmt [--check] FILE...`: re-indents script files in place; "-" reads standard input
// and writes standard output. With --check nothing is written: the files that would change
// are named on stdout and the exit status is 1. Errors go to stderr and also give status 1.
// A file is replaced through a temporary file in its folder, so a failed write loses nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/command.hpp"
#include "engines/reindent/reindenter.hpp"

namespace korvane::cli {
namespace {

const char kUsage[] = "fmt [--check] FILE...  re-indent scripts in place ('-': stdin to stdout)";

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

bool read_stream(FILE* f, std::string* out) {
  char buf[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return std::ferror(f) == 0;
}

bool read_path(const std::string& path, std::string* out, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = errno_text(path);
    return false;
  }
  bool ok = read_stream(f, out);
  if (!ok) *err = errno_text(path);
  std::fclose(f);
  return ok;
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

// Gives the new file the old one's owner and group where we may; otherwise it stays ours.
void keep_owner(int fd, const struct stat& st) {
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
}

// Replaces the file that path names (following symbolic links) with bytes, keeping its mode.
bool replace_file(const std::string& path, const std::string& bytes, std::string* err) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    *err = errno_text(path);
    return false;
  }
  std::string target = real;
  std::free(real);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    *err = errno_text(path);
    return false;
  }
  std::string tmp = target + ".fmt-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    *err = errno_text(tmp);
    return false;
  }
  bool ok = write_all(fd, bytes) && ::fchmod(fd, st.st_mode & 07777) == 0;
  if (ok) keep_owner(fd, st);
  if (!ok) *err = errno_text(path);
  if (::close(fd) != 0 && ok) {
    ok = false;
    *err = errno_text(path);
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    *err = errno_text(path);
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

struct Options {
  bool check = false;
  std::vector<std::string> files;
};

// Returns 0 when the file is (or already was) formatted, 1 when --check found a change or
// an error occurred.
int format_one(const Options& opt, const std::string& path) {
  bool from_stdin = path == "-";
  std::string in, out, err;
  if (from_stdin ? !read_stream(stdin, &in) : !read_path(path, &in, &err)) {
    if (from_stdin) err = "standard input: " + std::string(std::strerror(errno));
    std::fprintf(stderr, "korvane fmt: %s\n", err.c_str());
    return 1;
  }
  Status st = reindent::reindent(in, &out);
  if (!st.ok()) {
    std::fprintf(stderr, "korvane fmt: %s: %s\n", path.c_str(), st.message().c_str());
    return 1;
  }
  if (opt.check) {
    if (out == in) return 0;
    std::printf("%s\n", path.c_str());
    return 1;
  }
  if (from_stdin) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (out == in) return 0;
  if (!replace_file(path, out, &err)) {
    std::fprintf(stderr, "korvane fmt: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

int fmt_main(const std::vector<std::string>& args) {
  Options opt;
  bool options_done = false;
  for (const std::string& a : args) {
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "--check") {
      opt.check = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "korvane fmt: unknown option %s\nusage: korvane %s\n", a.c_str(),
                   kUsage);
      return 2;
    } else {
      opt.files.push_back(a);
    }
  }
  if (opt.files.empty()) {
    std::fprintf(stderr, "korvane fmt: no file given\nusage: korvane %s\n", kUsage);
    return 2;
  }
  int status = 0;
  for (const std::string& f : opt.files) status |= format_one(opt, f);
  return status;
}

KORVANE_COMMAND("fmt", fmt_main, kUsage);

}  // namespace
}  // namespace korvane::cli
