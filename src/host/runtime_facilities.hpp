// The host runtime's facilities for work outside a script's own flow, bound as classes of
// the host runtime's package: com.vintra.LuaThread (a script, source text or function run in
// a new interpreter on a thread of its own), com.vintra.LuaAsyncTask (a function run in a new
// interpreter on a pool thread, its results handed to a callback in the starting interpreter,
// or just a delay) and com.vintra.LuaTimer (a function called after a delay, once or every
// period, in an interpreter of its own). Each running one holds the UI loop; delays and
// periods run on the host clock. Methods are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "host/runtime_call.hpp"
#include "platform/java_lang_thread.hpp"

namespace korvane::host {

class RuntimeThread : public platform::JavaThread {
 public:
  static constexpr const char* kJavaName = "com.vintra.LuaThread";
  // src: one value (a path starting with '/', source text, or a function); loop: after the
  // script, serve call/set until quit() or the end of the run.
  RuntimeThread(bridge::Ref context, CopiedValues src, bool loop, CopiedValues args);

  void start();
  // Calls the global function name of the thread's interpreter with args, after its script.
  void call(const std::string& name, CopiedValues args);
  // Sets the global name of the thread's interpreter.
  void set(const std::string& name, CopiedValues value);
  void quit();
  bool is_alive() const;

 private:
  bridge::Ref context_;
  CopiedValues src_;
  bool loop_;
  CopiedValues args_;
  mutable std::mutex mu_;
  std::shared_ptr<Worker> worker_;
};

class RuntimeTask : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.vintra.LuaAsyncTask";
  // src: a function or source text to run with the arguments of execute.
  RuntimeTask(bridge::Ref context, CopiedValues src, Callback callback);
  // A task that only waits delay_ms on the host clock, then calls back.
  RuntimeTask(bridge::Ref context, int64_t delay_ms, Callback callback);

  // Runs on the executor (a ThreadPoolExecutor; nullptr: the serial executor).
  void execute_on(const bridge::Ref& executor, CopiedValues args);
  bool cancel();
  bool is_cancelled() const;

 private:
  void run_in_background(const CopiedValues& args, Hold hold);
  void finish(std::shared_ptr<const CopiedValues> results, Hold hold);

  bridge::Ref context_;
  CopiedValues src_;
  int64_t delay_ms_ = -1;  // >= 0: a delay task
  mutable std::mutex mu_;
  Callback callback_;
  enum class State { kPending, kRunning, kFinished } state_ = State::kPending;
  bool cancelled_ = false;
};

class RuntimeTimer : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.vintra.LuaTimer";
  RuntimeTimer(bridge::Ref context, CopiedValues src, CopiedValues args);

  // Calls the function after delay_ms, then (period_ms > 0) every period_ms after each
  // call began; period 0 calls once.
  void start(int64_t delay_ms, int64_t period_ms);
  // Cancels the timer; its interpreter ends.
  void stop();
  // A disabled timer keeps its schedule but skips the calls.
  void set_enabled(bool enabled);
  bool enabled() const;
  void set_period(int64_t period_ms);
  int64_t period() const;

 private:
  void schedule_locked(int64_t delay_ms);
  void fire();
  void tick(lua_State* L);

  bridge::Ref context_;
  CopiedValues src_;
  CopiedValues args_;
  mutable std::mutex mu_;
  std::shared_ptr<Worker> worker_;
  uint64_t token_ = 0;  // the pending tick's looper message
  int64_t period_ = 0;
  bool started_ = false;
  bool cancelled_ = false;
  bool enabled_ = true;
};

}  // namespace korvane::host
