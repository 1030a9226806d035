// java.lang.Thread as scripts see it: the current thread's name ("main" on the UI thread)
// and sleep. The host installs the clock that sleep waits on (the run's host clock, which
// under virtual time does not pass in real time). Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bridge/declare.hpp"

namespace korvane::platform {

// A java.lang.Thread object standing for one OS thread.
class JavaThread : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.lang.Thread";
  JavaThread(std::string name, int64_t id) : name_(std::move(name)), id_(id) {}
  const std::string& name() const { return name_; }
  int64_t id() const { return id_; }
  std::string to_string() const override { return "Thread[" + name_ + ",5,main]"; }

 private:
  std::string name_;
  int64_t id_;
};

// Names the calling thread as Java would see it ("AsyncTask #1", "Thread-3", "Timer-0").
void set_current_thread_name(std::string name);
// The calling thread's Thread object (one per OS thread).
std::shared_ptr<JavaThread> current_java_thread();

// An exception escaping the work of a platform thread (a pool thread's runnable) goes to
// this handler with the thread's name, as to Java's default uncaught-exception handler; by
// default a line on stderr. The host counts it as an uncaught error of the run.
using UncaughtHandler = std::function<void(const std::string& thread, const std::string& message)>;
void set_uncaught_exception_handler(UncaughtHandler handler);
// Hands message to the handler, on the failing thread.
void handle_uncaught_exception(const std::string& message);

// Thread.sleep waits through this hook; by default in real time.
void set_sleep_hook(std::function<void(int64_t ms)> hook);
void sleep_current_thread(int64_t ms);

}  // namespace korvane::platform
