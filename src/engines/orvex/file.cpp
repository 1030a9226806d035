#include "engines/orvex/file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace korvane::orvex {
namespace {

Status errno_status(const char* what, const std::string& path) {
  return Status::IoError(std::string("Orvex::文件错误::") + what + " " + path + ": " +
                         std::strerror(errno));
}

using Counter = std::atomic<uint64_t>;

// Views of files can fault: another process may cut a file shorter between the size this
// process last saw and a read through its view, and a page past a file's end raises SIGBUS.
// Such a fault must not end the process. The views are listed here; a fault inside one puts
// a page of zeros over the faulting page, so the read goes on (it sees zeros, which the reader
// meets as a torn read, as a read racing with a truncation through the file would), and the
// view is marked spoiled so that its owner maps the file again. Faults anywhere else go to
// the handler that was there before.
struct ViewSlot {
  std::atomic<uintptr_t> start{0};
  std::atomic<size_t> len{0};
  std::atomic<bool> spoiled{false};
};
constexpr size_t kViewSlots = 1024;
ViewSlot g_views[kViewSlots];
struct sigaction g_previous_bus;
uintptr_t g_page = 4096;  // set when the handler is installed

void on_bus(int sig, siginfo_t* info, void* ctx) {
  const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  for (ViewSlot& v : g_views) {
    const uintptr_t start = v.start.load(std::memory_order_acquire);
    if (start == 0 || addr < start || addr - start >= v.len.load(std::memory_order_acquire)) continue;
    void* at = reinterpret_cast<void*>(addr & ~(g_page - 1));
    if (::mmap(at, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    v.spoiled.store(true, std::memory_order_release);
    return;
  }
  if (g_previous_bus.sa_flags & SA_SIGINFO) {
    g_previous_bus.sa_sigaction(sig, info, ctx);
  } else if (g_previous_bus.sa_handler != SIG_IGN && g_previous_bus.sa_handler != SIG_DFL) {
    g_previous_bus.sa_handler(sig);
  } else {
    ::signal(SIGBUS, SIG_DFL);  // the fault happens again on return and ends the process
  }
}

// The slot of a new view, or nullptr when every slot is taken (the file is then read
// through read_at, without a view).
ViewSlot* claim_view(const void* p, size_t len) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    g_page = uintptr_t(::sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = on_bus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous_bus);
  });
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  for (ViewSlot& v : g_views) {
    if (v.start.load(std::memory_order_relaxed) != 0) continue;
    v.spoiled.store(false, std::memory_order_relaxed);
    v.len.store(len, std::memory_order_release);
    v.start.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
    return &v;
  }
  return nullptr;
}

void release_view(ViewSlot* v) {
  v->start.store(0, std::memory_order_release);
  v->len.store(0, std::memory_order_release);
}

// One change counter per file (device and inode) open in this process.
std::shared_ptr<Counter> counter_of(int fd) {
  static std::mutex mu;
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Counter>> counters;
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::make_shared<Counter>(0);
  std::lock_guard<std::mutex> lock(mu);
  if (counters.size() > 256) {
    for (auto it = counters.begin(); it != counters.end();) {
      it = it->second.expired() ? counters.erase(it) : std::next(it);
    }
  }
  std::weak_ptr<Counter>& slot = counters[{st.st_dev, st.st_ino}];
  std::shared_ptr<Counter> c = slot.lock();
  if (!c) {
    c = std::make_shared<Counter>(0);
    slot = c;
  }
  return c;
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path)
      : fd_(fd), path_(std::move(path)), changes_(counter_of(fd)) {}
  ~PosixFile() override { close(); }

  Status read_at(uint64_t off, char* dst, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ++calls_;
      const size_t want = n - done;
      ssize_t r = ::pread(fd_, dst + done, want, off_t(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno_status("read", path_);
      done += size_t(r);
      if (size_t(r) < want) break;  // a short read of a regular file ends at its end
    }
    *got = done;
    return Status::Ok();
  }

  Status write_at(uint64_t off, const char* src, size_t n) override {
    ++*changes_;
    size_t done = 0;
    while (done < n) {
      ++calls_;
      ssize_t r = ::pwrite(fd_, src + done, n - done, off_t(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno_status("write", path_);
      done += size_t(r);
    }
    return Status::Ok();
  }

  Status size(uint64_t* out) override {
    struct stat st;
    ++calls_;
    if (::fstat(fd_, &st) != 0) return errno_status("stat", path_);
    *out = uint64_t(st.st_size);
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    ++calls_;
    ++*changes_;
    if (::ftruncate(fd_, off_t(size)) != 0) return errno_status("truncate", path_);
    return Status::Ok();
  }

  const char* map(uint64_t len) override {
    if (view_) {
      ++calls_;
      release_view(slot_);
      ::munmap(view_, size_t(view_len_));
      view_ = nullptr;
      view_len_ = 0;
      slot_ = nullptr;
    }
    if (len == 0 || fd_ < 0 || len > uint64_t(SIZE_MAX)) return nullptr;
    ++calls_;
    void* p = ::mmap(nullptr, size_t(len), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    slot_ = claim_view(p, size_t(len));
    if (slot_ == nullptr) {
      ::munmap(p, size_t(len));
      return nullptr;
    }
    view_ = p;
    view_len_ = len;
    return static_cast<const char*>(p);
  }

  bool view_spoiled() const override { return slot_ && slot_->spoiled.load(std::memory_order_acquire); }

  Status close() override {
    map(0);
    if (fd_ < 0) return Status::Ok();
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return errno_status("close", path_);
    return Status::Ok();
  }

  uint64_t calls() const override { return calls_; }
  uint64_t changes() const override { return *changes_; }
  void note_truncated() { ++*changes_; }

 private:
  int fd_;
  std::string path_;
  uint64_t calls_ = 0;
  void* view_ = nullptr;
  uint64_t view_len_ = 0;
  ViewSlot* slot_ = nullptr;  // the view's entry in the list the fault handler reads
  std::shared_ptr<Counter> changes_;
};

class PosixEnv : public Env {
 public:
  Status open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override {
    int flags = O_RDWR | O_CLOEXEC | (mode == OpenMode::kCreate ? O_CREAT | O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
      return Status::IoError("Orvex::无法打开文件::" + path + ": " + std::strerror(errno));
    }
    auto file = std::make_unique<PosixFile>(fd, path);
    if (mode == OpenMode::kCreate) file->note_truncated();
    *out = std::move(file);
    return Status::Ok();
  }

  bool exists(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
};

}  // namespace

Env* posix_env() {
  static PosixEnv env;
  return &env;
}

class MemFile : public File {
 public:
  MemFile(MemEnv* env, std::shared_ptr<std::string> data, std::shared_ptr<uint64_t> changes)
      : env_(env), data_(std::move(data)), changes_(std::move(changes)) {}

  Status read_at(uint64_t off, char* dst, size_t n, size_t* got) override {
    if (env_->trip(env_->fail_read_)) return Status::IoError("Orvex::文件错误::injected read");
    size_t have = off < data_->size() ? data_->size() - size_t(off) : 0;
    *got = n < have ? n : have;
    if (*got) std::memcpy(dst, data_->data() + off, *got);
    return Status::Ok();
  }

  Status write_at(uint64_t off, const char* src, size_t n) override {
    ++*changes_;
    if (env_->stopped()) return Status::IoError("Orvex::文件错误::stopped");
    if (env_->trip(env_->fail_write_)) return Status::IoError("Orvex::文件错误::injected write");
    if (data_->size() < off + n) data_->resize(size_t(off + n), '\0');
    if (n) std::memcpy(data_->data() + off, src, n);
    return Status::Ok();
  }

  Status size(uint64_t* out) override {
    *out = data_->size();
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    ++*changes_;
    if (env_->stopped()) return Status::IoError("Orvex::文件错误::stopped");
    data_->resize(size_t(size), '\0');
    return Status::Ok();
  }

  Status close() override { return Status::Ok(); }
  uint64_t changes() const override { return *changes_; }

 private:
  MemEnv* env_;
  std::shared_ptr<std::string> data_;
  std::shared_ptr<uint64_t> changes_;
};

bool MemEnv::stopped() {
  if (stop_after_ == 0) return true;
  if (stop_after_ > 0) --stop_after_;
  ++writes_;
  return false;
}

bool MemEnv::trip(int& counter) {
  if (counter == 0) return false;
  return --counter == 0;
}

Status MemEnv::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (mode == OpenMode::kUpdate) return Status::IoError("Orvex::无法打开文件::" + path);
    it = files_.emplace(path, std::make_shared<std::string>()).first;
    changes_[path] = std::make_shared<uint64_t>(0);
  } else if (mode == OpenMode::kCreate) {
    it->second->clear();
    ++*changes_[path];
  }
  *out = std::make_unique<MemFile>(this, it->second, changes_[path]);
  return Status::Ok();
}

}  // namespace korvane::orvex
