/*
 * Backs java.io.File with POSIX calls and std::filesystem, and gives the process's standard output
 * and error streams a Java PrintStream face. A File holds only a normalised path; the bound
 * methods ask the file system afresh on each call, so answers can change between calls. Paths with
 * an embedded zero byte are turned away before a system call, and most failures come back as
 * false, 0 or null rather than as exceptions. Print streams are two shared objects that write
 * through C stdio.
 */
#include "platform/java_io_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "bridge/array.hpp"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// Java's normalisation: runs of '/' become one, a trailing '/' goes (except for "/").
std::string normalise(const std::string& p) {
  std::string out;
  out.reserve(p.size());
  // A slash is dropped when the output already ends in one: "//a///b/" becomes "/a/b/" here, and
  // the step below trims it to "/a/b".
  for (char ch : p)
    if (ch != '/' || out.empty() || out.back() != '/') out += ch;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

File::File(const std::string& path) : path_(normalise(path)) {}

File::File(const std::string& parent, const std::string& child) {
  std::string c = normalise(child);
  // An empty parent means the root, so ("", "a") gives "/a". An absolute child still lands below
  // its parent: ("x", "/a") joins to "x//a" and normalises to "x/a".
  if (parent.empty()) path_ = normalise("/" + c);
  else if (c.empty()) path_ = normalise(parent);
  else path_ = normalise(parent + "/" + c);
}

std::string File::name() const {
  size_t slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string File::parent() const {
  size_t slash = path_.rfind('/');
  // Empty stands for no parent, which getParent turns into Java null. "a" and "/" have none, while
  // "/a" has "/" and "a/b" has "a".
  if (slash == std::string::npos || path_.size() == 1) return "";
  return slash == 0 ? "/" : path_.substr(0, slash);
}

std::string File::absolute_path() const {
  if (!path_.empty() && path_[0] == '/') return path_;
  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  return path_.empty() ? cwd : normalise(cwd + "/" + path_);
}

bool File::equals(const bridge::Object& other) const {
  auto* f = dynamic_cast<const File*>(&other);
  return f != nullptr && f->path_ == path_;
}

int32_t File::hash_code() const {
  // Unsigned arithmetic wraps on overflow, which is well defined, where a signed sum would not be.
  // Equal paths give equal hashes, in line with equals.
  uint32_t h = 0;
  for (unsigned char ch : path_) h = 31 * h + ch;
  return static_cast<int32_t>(h ^ 1234321u);
}

std::shared_ptr<File> make_file(const std::string& path) { return bridge::make<File>(path); }

namespace {

using bridge::Declare;
using bridge::Value;
using FileRef = std::shared_ptr<File>;

// A path holding a zero byte names no file (Java's File.isInvalid): the system calls would
// cut it there and act on another path, so such a File touches nothing.
bool invalid(const File& f) { return f.path().find('\0') != std::string::npos; }

bool stat_of(const File& f, struct stat& st) { return !invalid(f) && ::stat(f.path().c_str(), &st) == 0; }

// The entries of a folder in name order (Java leaves the order open); empty when not one.
std::optional<std::vector<std::string>> entries(const File& f) {
  std::error_code ec;
  if (invalid(f) || !fs::is_directory(f.path().empty() ? "." : f.path(), ec)) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(f.path(), ec)) names.push_back(e.path().filename().string());
  if (ec) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

int64_t space(const File& f, int which) {
  struct statvfs s;
  if (invalid(f) || ::statvfs(f.path().c_str(), &s) != 0) return 0;
  // 0 selects all blocks, 1 the free ones and 2 those open to unprivileged users. The counts are
  // in units of f_frsize, hence the multiplication below; a failed query reports 0 bytes.
  uint64_t blocks = which == 0 ? s.f_blocks : which == 1 ? s.f_bfree : s.f_bavail;
  return static_cast<int64_t>(blocks * s.f_frsize);
}

bool mkdirs(const std::string& path) {
  std::error_code ec;
  // As in Java, true means that this call made the folder, so a path that already exists yields
  // false even if it is a folder.
  if (fs::exists(path, ec)) return false;
  return fs::create_directories(path, ec) && !ec;
}

const Declare<File> kFile("java.io.File", [](auto& c) {
  c.implements("java.lang.Comparable");
  c.template constructor<std::string>();
  c.constructor([](Value parent, std::string child) {
    // The parent may be a File, null or text. Null leaves the child as it is, so a relative child
    // stays relative, unlike an empty text parent, which puts it under the root.
    if (auto* p = dynamic_cast<File*>(parent.object_or_null().get())) return bridge::make<File>(p->path(), child);
    if (parent.is_null()) return bridge::make<File>(child);
    return bridge::make<File>(bridge::Conv<std::string>::from(parent), child);
  });
  c.constant("separator", Value("/"));
  c.constant("separatorChar", Value("/"));
  c.constant("pathSeparator", Value(":"));
  c.constant("pathSeparatorChar", Value(":"));
  c.method("getPath", [](File& f) { return f.path(); });
  c.method("getName", &File::name);
  c.method("getParent", [](File& f) { return f.parent().empty() ? Value() : Value(f.parent()); });
  c.method("getParentFile", [](File& f) { return f.parent().empty() ? FileRef() : make_file(f.parent()); });
  c.method("getAbsolutePath", &File::absolute_path);
  c.method("getAbsoluteFile", [](File& f) { return make_file(f.absolute_path()); });
  c.method("getCanonicalPath", [](File& f) {
    std::error_code ec;
    // Symbolic links are resolved for the leading part of the path that exists; the rest is only
    // tidied, so a file not yet created still has a canonical path. On an error the absolute path
    // is returned.
    std::string p = fs::weakly_canonical(f.absolute_path(), ec).string();
    return ec ? f.absolute_path() : p;
  });
  c.method("getCanonicalFile", [](File& f) {
    std::error_code ec;
    std::string p = fs::weakly_canonical(f.absolute_path(), ec).string();
    return make_file(ec ? f.absolute_path() : p);
  });
  c.method("isAbsolute", [](File& f) { return !f.path().empty() && f.path()[0] == '/'; });
  c.method("isHidden", [](File& f) { return f.name().starts_with("."); });
  c.method("exists", [](File& f) {
    struct stat st;
    return stat_of(f, st);
  });
  c.method("isDirectory", [](File& f) {
    struct stat st;
    return stat_of(f, st) && S_ISDIR(st.st_mode);
  });
  c.method("isFile", [](File& f) {
    struct stat st;
    return stat_of(f, st) && S_ISREG(st.st_mode);
  });
  c.method("length", [](File& f) -> int64_t {
    struct stat st;
    return stat_of(f, st) && !S_ISDIR(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  });
  c.method("lastModified", [](File& f) -> int64_t {
    struct stat st;
    if (!stat_of(f, st)) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  });
  c.method("setLastModified", [](File& f, int64_t ms) {
    if (ms < 0) bridge::throw_java("java.lang.IllegalArgumentException", "Negative time");
    struct timespec times[2];
    // The first entry is the access time, which UTIME_OMIT leaves untouched. The second is the new
    // modification time: 1234 ms becomes 1 s and 234000000 ns. Negative values were refused above,
    // so the remainder cannot be negative.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ms / 1000;
    times[1].tv_nsec = (ms % 1000) * 1000000;
    return !invalid(f) && ::utimensat(AT_FDCWD, f.path().c_str(), times, 0) == 0;
  });
  c.method("canRead", [](File& f) { return !invalid(f) && ::access(f.path().c_str(), R_OK) == 0; });
  c.method("canWrite", [](File& f) { return !invalid(f) && ::access(f.path().c_str(), W_OK) == 0; });
  c.method("canExecute", [](File& f) { return !invalid(f) && ::access(f.path().c_str(), X_OK) == 0; });
  c.method("list", [](File& f) -> Value {
    auto names = entries(f);
    // Null tells a path that cannot be listed from an empty folder, which gives an array of length
    // 0.
    if (!names) return Value();
    std::vector<Value> items(names->begin(), names->end());
    return bridge::make_array("java.lang.String", std::move(items));
  });
  c.method("listFiles", [](File& f) -> Value {
    auto names = entries(f);
    if (!names) return Value();
    std::vector<Value> items;
    for (const std::string& n : *names) items.emplace_back(bridge::make<File>(f.path(), n));
    return bridge::make_array(File::kJavaName, std::move(items));
  });
  // Makes one level only, so a missing parent is a failure; the process's umask narrows the mode.
  c.method("mkdir", [](File& f) { return !invalid(f) && ::mkdir(f.path().c_str(), 0777) == 0; });
  c.method("mkdirs", [](File& f) { return !invalid(f) && mkdirs(f.absolute_path()); });
  // Removes a file or an empty folder; a folder with entries stays and gives false.
  c.method("delete", [](File& f) { return !invalid(f) && ::remove(f.path().c_str()) == 0; });
  c.method("renameTo", [](File& f, FileRef to) {
    if (!to) bridge::throw_java("java.lang.NullPointerException", "dest == null");
    return !invalid(f) && !invalid(*to) && ::rename(f.path().c_str(), to->path().c_str()) == 0;
  });
  c.method("createNewFile", [](File& f) {
    if (invalid(f)) bridge::throw_java("java.io.IOException", "Invalid file path");
    // O_EXCL makes the existence check and the creation one atomic step, so of two callers racing
    // for a path only one gets true.
    int fd = ::open(f.path().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    // An existing file is an ordinary false; other errors, such as a missing parent folder, throw.
    // errno is read before any other call can overwrite it.
    if (errno == EEXIST) return false;
    bridge::throw_java("java.io.IOException", std::strerror(errno));
  });
  c.method("getTotalSpace", [](File& f) { return space(f, 0); });
  c.method("getFreeSpace", [](File& f) { return space(f, 1); });
  c.method("getUsableSpace", [](File& f) { return space(f, 2); });
  c.method("compareTo", [](File& f, FileRef o) { return f.path().compare(o ? o->path() : ""); });
  c.method("toString", [](File& f) { return f.path(); });
});

const Declare<> kComparable("java.lang.Comparable", [](auto& c) { c.interface_class(); });

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

class PrintStream : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.io.PrintStream";
  explicit PrintStream(int fd) : out_(fd == 2 ? stderr : stdout) {}
  void write(const std::string& text) const {
    // The explicit length lets zero bytes inside the text through. Error output is flushed on
    // every write, standard output only when the text holds a newline, so a partial line may wait
    // in the buffer until flush().
    std::fwrite(text.data(), 1, text.size(), out_);
    if (out_ == stderr || text.find('\n') != std::string::npos) std::fflush(out_);
  }
  void flush() const { std::fflush(out_); }

 private:
  std::FILE* out_;
};

std::string text_of(const bridge::Value& v) {
  return v.is_null() ? "null" : bridge::Conv<std::string>::from(v);
}

const bridge::Declare<PrintStream> kPrintStream("java.io.PrintStream", [](auto& c) {
  c.extends("java.io.OutputStream");
  c.method("print", [](PrintStream& s, bridge::Value v) { s.write(text_of(v)); });
  c.method("println", [](PrintStream& s) { s.write("\n"); });
  c.method("println", [](PrintStream& s, bridge::Value v) { s.write(text_of(v) + "\n"); });
  // Only the low eight bits count, as in Java: 321 writes the byte 65, "A".
  c.method("write", [](PrintStream& s, int32_t b) { s.write(std::string(1, static_cast<char>(b))); });
  c.method("flush", &PrintStream::flush);
  // Closing merely flushes, because the stream belongs to the whole process and later prints must
  // still work.
  c.method("close", &PrintStream::flush);
});

const bridge::Declare<> kOutputStream("java.io.OutputStream", [](auto& c) { c.abstract_class(); });

}  // namespace

bridge::Ref print_stream(int fd) {
  // Created on first use and then shared, so repeated calls return the same object. Any descriptor
  // other than 2 gets standard output.
  static const bridge::Ref out = bridge::make<PrintStream>(1);
  static const bridge::Ref err = bridge::make<PrintStream>(2);
  return fd == 2 ? err : out;
}

}  // namespace korvane::platform
