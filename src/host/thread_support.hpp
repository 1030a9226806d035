// com.android.korvane.core.util.ThreadSupport, the environment's background-thread helper:
// setRunnable(fn) then start(args) runs fn(handle, args) on a thread of its own, args being
// the array given to start (indexed from 0); handle.call(fn) runs fn on the UI thread.
//
// A script function runs in an interpreter of its own (it crosses as bytecode, as a runtime
// thread's does); the function given to handle.call crosses back with copies of its upvalues
// (Java objects by reference) and runs in the interpreter that called setRunnable. A Java
// object is called through its method run: run(handle, args) on the thread, run() on the UI
// thread. Each started thread and each pending call holds the UI loop. Thread-safe.
#pragma once

#include <mutex>

#include "bridge/declare.hpp"
#include "host/runtime_call.hpp"

namespace korvane::host {

class ThreadSupport : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.util.ThreadSupport";

  void set_runnable(const bridge::Value& runnable);
  // Starts the thread with args (an Object[]); throws IllegalThreadStateException when started
  // before or IllegalStateException without a runnable.
  void start(const bridge::Ref& args);

 private:
  std::mutex mu_;
  bridge::Ref java_runnable_;  // a Java object with run(handle, args)
  CopiedValues script_;        // or a script function
  std::shared_ptr<Home> home_; // where handle.call runs script functions
  bridge::Ref context_;
  bool started_ = false;
};

}  // namespace korvane::host
