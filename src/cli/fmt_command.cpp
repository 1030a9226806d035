// `korvane fmt [--check] FILE...`: re-indents script files in place; "-" reads standard input
// and writes standard output. With --check nothing is written: the files that would change
// are named on stdout and the exit status is 1. Errors go to stderr and also give status 1.
//
// Only scripts are formatted: a text holding a zero byte, a compiled chunk or a text that does
// not compile is refused. The input is read once, in pieces, and each piece goes both to the
// compiler and to the re-indenter, whose output streams into a temporary file (in the file's
// folder, so that it replaces the file by a rename; in the temporary folder for standard
// input and --check). Before anything is replaced or printed, the temporary file is compiled
// in turn and its stripped bytecode compared with the input's: a formatting that changed the
// program is an internal error and writes nothing. Memory stays bounded by the longest line
// and the compiled program, whatever the depth of indentation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/compile_stripped.hpp"
#include "engines/reindent/reindenter.hpp"

namespace korvane::cli {
namespace {

const char kUsage[] = "fmt [--check] FILE...  re-indent scripts in place ('-': stdin to stdout)";
constexpr size_t kPieceSize = size_t{1} << 16;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Reads everything the descriptor has; -1 on an error.
ssize_t read_some(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// An open descriptor, closed with the object.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error a delayed write may give.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A temporary file that is removed unless it was kept.
class TempFile {
 public:
  // Creates name_prefix + a unique suffix; false and *err on failure.
  bool create(const std::string& name_prefix, std::string* err) {
    path_ = name_prefix + "XXXXXX";
    int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      *err = errno_text(name_prefix);
      path_.clear();
      return false;
    }
    fd_ = std::make_unique<Fd>(fd);
    return true;
  }
  ~TempFile() {
    fd_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_->get(); }
  const std::string& path() const { return path_; }
  bool close() { return fd_->close(); }
  void kept() { path_.clear(); }

 private:
  std::string path_;
  std::unique_ptr<Fd> fd_;
};

// Tells whether the output is byte for byte the input, as both stream past: it keeps only the
// input that the output has not yet reached.
class SameText {
 public:
  void input(std::string_view piece) {
    if (!differ_) in_.append(piece);
  }
  void output(std::string_view piece) {
    if (differ_) return;
    if (in_.compare(pos_, piece.size(), piece) != 0) {
      differ_ = true;
      in_.clear();
      return;
    }
    pos_ += piece.size();
    if (pos_ == in_.size() || pos_ > kPieceSize) {
      in_.erase(0, pos_);
      pos_ = 0;
    }
  }
  bool same() const { return !differ_ && pos_ == in_.size(); }

 private:
  std::string in_;
  size_t pos_ = 0;
  bool differ_ = false;
};

// Writes the re-indented text to a descriptor through a buffer of its own.
class FdSink : public reindent::Sink {
 public:
  FdSink(int fd, SameText* same) : fd_(fd), same_(same) {}
  Status next(char* used_end, size_t need, char** begin, char** end) override {
    Status st = flush(used_end);
    if (!st.ok()) return st;
    if (buf_.size() < need || buf_.size() < kPieceSize) buf_.resize(need > kPieceSize ? need : kPieceSize);
    *begin = buf_.data();
    *end = buf_.data() + buf_.size();
    return Status::Ok();
  }
  Status finish(char* used_end) override { return flush(used_end); }

 private:
  Status flush(char* used_end) {
    if (used_end == nullptr) return Status::Ok();
    size_t n = static_cast<size_t>(used_end - buf_.data());
    same_->output(std::string_view(buf_.data(), n));
    if (!write_all(fd_, buf_.data(), n)) return Status::IoError(std::strerror(errno));
    return Status::Ok();
  }
  int fd_;
  SameText* same_;
  std::vector<char> buf_;
};

// Why a text is not taken for a script, before the compiler is asked.
const char* not_a_script(std::string_view piece, bool first) {
  if (first && !piece.empty() && piece[0] == '\x1b') return "a compiled chunk, not a script";
  if (piece.find('\0') != std::string_view::npos) return "holds a zero byte, not a script";
  return nullptr;
}

struct Options {
  bool check = false;
  std::vector<std::string> files;
};

// One file's way through the formatter.
class Job {
 public:
  Job(const Options& opt, const std::string& path)
      : opt_(opt), path_(path), from_stdin_(path == "-"),
        chunkname_(from_stdin_ ? "=stdin" : "@" + path) {}

  // 0 when the file is (or already was) formatted, 1 when --check found a change or an error
  // occurred.
  int run(lua_State* L) {
    if (!open_input() || !open_output() || !format(L) || !self_check(L)) return fail();
    if (opt_.check) return report_change();
    if (from_stdin_) return copy_to_stdout() ? 0 : fail();
    return replace() ? 0 : fail();
  }

 private:
  int fail() {
    std::fflush(stdout);
    std::fprintf(stderr, "korvane fmt: %s\n", err_.c_str());
    return 1;
  }
  bool error(const std::string& what) {
    err_ = what;
    return false;
  }
  std::string name() const { return from_stdin_ ? "standard input" : path_; }

  bool open_input() {
    if (from_stdin_) {
      in_fd_ = STDIN_FILENO;
      return true;
    }
    char* real = ::realpath(path_.c_str(), nullptr);
    if (real == nullptr) return error(errno_text(path_));
    target_ = real;
    std::free(real);
    in_ = std::make_unique<Fd>(::open(target_.c_str(), O_RDONLY | O_CLOEXEC));
    if (in_->get() < 0 || ::fstat(in_->get(), &st_) != 0) return error(errno_text(path_));
    if (!S_ISREG(st_.st_mode)) return error(path_ + ": not a regular file");
    in_fd_ = in_->get();
    return true;
  }

  // In the file's folder, so that a rename replaces the file; in the temporary folder when
  // nothing is replaced, or when the file's folder takes no new file (an already formatted
  // file there is fine).
  bool open_output() {
    if (!opt_.check && !from_stdin_ && out_.create(target_ + ".fmt-", &folder_err_)) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    return out_.create(dir + "/korvane-fmt-", &err_);
  }

  // Reads the input once: each piece goes to the compiler and to the re-indenter.
  bool format(lua_State* L) {
    FdSink sink(out_.fd(), &same_);
    reindent::Reindenter reindenter(&sink);
    std::vector<char> buf(kPieceSize);
    bool first = true;
    const char* refused = nullptr;
    Status st;
    int read_errno = 0;
    TextSource source = [&]() -> std::string_view {
      if (refused != nullptr || !st.ok() || read_errno != 0) return {};
      ssize_t n = read_some(in_fd_, buf.data(), buf.size());
      if (n < 0) read_errno = errno;
      if (n <= 0) return {};
      std::string_view piece(buf.data(), static_cast<size_t>(n));
      refused = not_a_script(piece, first);
      first = false;
      if (refused != nullptr) return {};
      same_.input(piece);
      input_.append(piece);  // read again whole only when it is not stock Lua
      st = reindenter.feed(piece);
      return st.ok() ? piece : std::string_view();
    };
    BytecodeSink keep = [&](std::string_view piece) {
      program_.append(piece);
      return true;
    };
    std::string message;
    bool compiled =
        compile_stripped(L, source, chunkname_, keep, &message, [&] { return std::move(input_); });
    input_.clear();
    input_.shrink_to_fit();
    if (read_errno != 0) return error(name() + ": " + std::strerror(read_errno));
    if (refused != nullptr) return error(name() + ": " + refused);
    if (st.ok()) st = reindenter.finish();
    if (!st.ok()) return error(out_.path() + ": " + st.message());
    if (!compiled) return error(message.empty() ? name() + ": cannot compile" : message);
    if (const char* alter = std::getenv("KORVANE_FMT_TEST_ALTER"); alter != nullptr)
      write_all(out_.fd(), alter, std::strlen(alter));  // the tests' way to break the output
    return true;
  }

  // The formatted text must be the same program as the input.
  bool self_check(lua_State* L) {
    if (::lseek(out_.fd(), 0, SEEK_SET) != 0) return error(errno_text(out_.path()));
    std::vector<char> buf(kPieceSize);
    int read_errno = 0;
    TextSource source = [&]() -> std::string_view {
      ssize_t n = read_some(out_.fd(), buf.data(), buf.size());
      if (n < 0) read_errno = errno;
      return n > 0 ? std::string_view(buf.data(), static_cast<size_t>(n)) : std::string_view();
    };
    size_t offset = 0;
    BytecodeSink compare = [&](std::string_view piece) {
      if (program_.compare(offset, piece.size(), piece) != 0) return false;
      offset += piece.size();
      return true;
    };
    WholeText whole = [&] {  // dialect text: the output read again whole
      std::string text;
      if (::lseek(out_.fd(), 0, SEEK_SET) != 0) return text;
      for (ssize_t n; (n = read_some(out_.fd(), buf.data(), buf.size())) > 0;)
        text.append(buf.data(), static_cast<size_t>(n));
      return text;
    };
    std::string message;
    if (read_errno == 0 && compile_stripped(L, source, chunkname_, compare, &message, whole) &&
        offset == program_.size())
      return true;
    if (read_errno != 0) return error(out_.path() + ": " + std::strerror(read_errno));
    return error(name() + ": internal error: the formatted text is not the same program" +
                 (message.empty() ? std::string() : " (" + message + ")") +
                 "; nothing written");
  }

  int report_change() {
    if (same_.same()) return 0;
    std::printf("%s\n", path_.c_str());
    return 1;
  }

  bool copy_to_stdout() {
    if (::lseek(out_.fd(), 0, SEEK_SET) != 0) return error(errno_text(out_.path()));
    std::vector<char> buf(kPieceSize);
    for (;;) {
      ssize_t n = read_some(out_.fd(), buf.data(), buf.size());
      if (n < 0) return error(errno_text(out_.path()));
      if (n == 0) return true;
      if (!write_all(STDOUT_FILENO, buf.data(), static_cast<size_t>(n)))
        return error(errno_text("standard output"));
    }
  }

  // Puts the output file in the input's place, with the input's mode and, where we may, its
  // owner and group.
  bool replace() {
    if (same_.same()) return true;
    if (!folder_err_.empty()) return error(folder_err_);
    if (::fchmod(out_.fd(), st_.st_mode & 07777) != 0) return error(errno_text(path_));
    if (::fchown(out_.fd(), st_.st_uid, st_.st_gid) != 0) errno = 0;  // otherwise it stays ours
    if (!out_.close()) return error(errno_text(path_));
    if (::rename(out_.path().c_str(), target_.c_str()) != 0) return error(errno_text(path_));
    out_.kept();
    return true;
  }

  const Options& opt_;
  std::string path_;
  bool from_stdin_;
  std::string chunkname_;
  std::string target_;  // the file the path names, links followed
  struct stat st_ {};
  std::unique_ptr<Fd> in_;
  int in_fd_ = -1;
  TempFile out_;
  std::string program_;  // the input's stripped bytecode
  std::string input_;    // the input as read, kept until it has compiled
  SameText same_;
  std::string err_;
  std::string folder_err_;  // why no file could be made beside the input
};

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
  lua_State* L = luaL_newstate();
  if (L == nullptr) {
    std::fprintf(stderr, "korvane fmt: not enough memory\n");
    return 1;
  }
  int status = 0;
  for (const std::string& f : opt.files) status |= Job(opt, f).run(L);
  lua_close(L);
  return status;
}

KORVANE_COMMAND("fmt", fmt_main, kUsage);

}  // namespace
}  // namespace korvane::cli
