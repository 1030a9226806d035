/*
 * Gives each OS thread a lazily made Thread object kept in thread-local storage, and sends sleeps
 * and escaped exceptions through two process-wide callbacks that the host may install. One mutex
 * guards those callbacks. Each is copied under the lock and called after its release, so a long
 * sleep blocks no other thread and a callback may install another without deadlock.
 */
#include "platform/java_lang_thread.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace korvane::platform {
namespace {

// Static initialisation runs on the process's main thread, which is the UI thread.
const std::thread::id kMainThread = std::this_thread::get_id();
// Starts at 2 because id 1 is reserved for the main thread.
std::atomic<int64_t> g_next_id{2};

struct ThreadInfo {
  std::string name;
  std::shared_ptr<JavaThread> object;
};

ThreadInfo& info() {
  thread_local ThreadInfo t;
  return t;
}

std::mutex g_hook_mu;
std::function<void(int64_t)> g_sleep_hook;
UncaughtHandler g_uncaught;

}  // namespace

void set_current_thread_name(std::string name) {
  info().name = std::move(name);
  // Drops the cached object so that the next current_java_thread() builds one with the new name.
  // Objects already handed out keep the old name, so a thread should be named before its first
  // use.
  info().object.reset();
}

std::shared_ptr<JavaThread> current_java_thread() {
  ThreadInfo& t = info();
  if (!t.object) {
    bool main = std::this_thread::get_id() == kMainThread;
    int64_t id = main ? 1 : g_next_id++;
    // A name set earlier wins, even on the main thread; otherwise the id supplies it, so the first
    // unnamed worker is "Thread-2".
    std::string name = !t.name.empty() ? t.name : main ? "main" : "Thread-" + std::to_string(id);
    t.object = bridge::make<JavaThread>(name, id);
  }
  return t.object;
}

void set_uncaught_exception_handler(UncaughtHandler handler) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_uncaught = std::move(handler);
}

void handle_uncaught_exception(const std::string& message) {
  UncaughtHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_hook_mu);
    handler = g_uncaught;
  }
  std::string thread = current_java_thread()->name();
  if (handler) handler(thread, message);
  else std::fprintf(stderr, "Exception in thread \"%s\" %s\n", thread.c_str(), message.c_str());
}

void set_sleep_hook(std::function<void(int64_t)> hook) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_sleep_hook = std::move(hook);
}

void sleep_current_thread(int64_t ms) {
  // Checked before the hook is fetched, so a hook never sees a negative time; zero passes through.
  if (ms < 0) bridge::throw_java("java.lang.IllegalArgumentException", "timeout value is negative");
  std::function<void(int64_t)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mu);
    hook = g_sleep_hook;
  }
  if (hook) hook(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

const bridge::Declare<JavaThread> kThread("java.lang.Thread", [](auto& c) {
  c.implements("java.lang.Runnable");
  c.static_method("currentThread", [] { return current_java_thread(); });
  c.static_method("sleep", [](int64_t ms) { sleep_current_thread(ms); });
  c.method("getName", [](JavaThread& self) { return self.name(); });
  c.method("getId", [](JavaThread& self) { return self.id(); });
  c.method("run", [](JavaThread&) {});
});

}  // namespace
}  // namespace korvane::platform
