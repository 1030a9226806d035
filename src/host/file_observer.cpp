// The host file observer, com.vintra.LuaFileObserver (an android.os.FileObserver): watches a
// real path with inotify on a thread of its own and hands each event (FileObserver's type
// bits, which are inotify's, and the file name) to its event listener on the UI thread.
// It watches for kWatchMs of real time after startWatching, or until stopWatching or the end
// of the run, whichever comes first; it does not keep the run alive.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "bridge/declare.hpp"
#include "bridge/invoke.hpp"
#include "host/worker.hpp"

namespace korvane::host {
namespace {

using bridge::Value;

constexpr int64_t kWatchMs = 5000;
constexpr uint32_t kAllEvents = 0xfff;  // FileObserver.ALL_EVENTS

// What the watching thread shares with the observer and with the looper's close hook.
struct Watch {
  std::atomic<bool> stop{false};
  std::thread thread;
  std::mutex mu;
  bridge::Ref listener;  // read on the UI thread when an event arrives

  void end() {
    stop = true;
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
};

void deliver_event(const std::shared_ptr<Watch>& w, int32_t mask, Value name) {
  bridge::Ref l;
  {
    std::lock_guard<std::mutex> lock(w->mu);
    l = w->listener;
  }
  if (!l) return;  // no handler yet: the event is dropped, as Android drops it
  try {
    bridge::call(l, "onEvent", {Value(mask), std::move(name)});
  } catch (const std::exception& e) {
    report_error("LuaFileObserver", e.what());
  }
}

// The thread's loop: read events until stopped or the watch time is over.
void watch_loop(std::shared_ptr<Watch> w, int fd, Looper* looper) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchMs);
  alignas(struct inotify_event) char buf[8192];
  while (!w->stop && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    for (ssize_t at = 0; n > 0 && at < n;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
      int32_t mask = static_cast<int32_t>(ev->mask & kAllEvents);
      if (mask == 0) continue;
      Value name = ev->len > 0 ? Value(std::string(ev->name)) : Value();
      looper->post([w, mask, name] { deliver_event(w, mask, name); });
    }
  }
  ::close(fd);
}

class FileObserver : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.vintra.LuaFileObserver";
  FileObserver(std::string path, int32_t mask) : path_(std::move(path)), mask_(static_cast<uint32_t>(mask)) {}
  ~FileObserver() override {
    if (watch_) watch_->stop = true;  // the thread ends itself; the close hook joins it
  }

  void start() {
    if (watch_ && !watch_->stop) return;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) bridge::throw_java("java.io.IOException", std::strerror(errno));
    if (::inotify_add_watch(fd, path_.c_str(), mask_ & kAllEvents) < 0) {
      int err = errno;
      ::close(fd);
      // Android logs and watches nothing for a path it cannot watch.
      if (err == ENOENT || err == EACCES || err == ENOTDIR) return;
      bridge::throw_java("java.io.IOException", path_ + ": " + std::strerror(err));
    }
    auto w = std::make_shared<Watch>();
    if (watch_) w->listener = watch_->listener;
    watch_ = w;
    Looper& looper = Runtime::current().looper();
    looper.on_close([w] { w->end(); });  // the looper outlives the thread
    w->thread = std::thread(watch_loop, w, fd, &looper);
  }

  void stop() {
    if (watch_) watch_->stop = true;
  }

  void set_listener(bridge::Ref l) {
    if (!watch_) {  // not watching yet: the listener waits for startWatching
      watch_ = std::make_shared<Watch>();
      watch_->stop = true;
    }
    std::lock_guard<std::mutex> lock(watch_->mu);
    watch_->listener = std::move(l);
  }

 private:
  std::string path_;
  uint32_t mask_;
  std::shared_ptr<Watch> watch_;
};

const bridge::Declare<> kListener("com.vintra.LuaFileObserver$OnEventListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onEvent", {"int", "java.lang.String"});
});

const bridge::Declare<FileObserver> kFileObserver("com.vintra.LuaFileObserver", [](auto& c) {
  c.extends("android.os.FileObserver");
  c.constructor([](std::string path) { return std::make_shared<FileObserver>(path, static_cast<int32_t>(kAllEvents)); });
  c.constructor([](std::string path, int32_t mask) { return std::make_shared<FileObserver>(path, mask); });
  c.method("startWatching", &FileObserver::start);
  c.method("stopWatching", &FileObserver::stop);
  c.method("setOnEventListener", [](FileObserver& o, bridge::Java<"com.vintra.LuaFileObserver$OnEventListener"> l) {
    o.set_listener(l.value);
  });
});

}  // namespace
}  // namespace korvane::host
