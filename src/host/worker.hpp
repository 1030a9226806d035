// The machinery under the runtime thread, task and timer: holds on the UI loop, the "home"
// of an interpreter (where work for it has to run: the UI looper for interpreters of the UI
// thread, a worker's own job queue for a worker's interpreter), interpreters for runtime work
// (host context installed, counted, interrupted when the run ends) and Worker, an OS thread
// owning one such interpreter. All of it is thread-safe; a Home runs jobs on its own thread.
#pragma once

#include <lua.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/value.hpp"
#include "host/runtime.hpp"
#include "host/value_copy.hpp"

namespace korvane::host {

// Keeps the run's UI loop from ending while it lives. Safe to outlive the run: released
// after the run's looper has closed, it does nothing.
class LoopHold {
 public:
  LoopHold(Looper& looper, uint64_t run) : looper_(looper), run_(run) {}
  ~LoopHold();
  LoopHold(const LoopHold&) = delete;
  LoopHold& operator=(const LoopHold&) = delete;

 private:
  Looper& looper_;
  const uint64_t run_;
};
using Hold = std::shared_ptr<LoopHold>;
// A hold on the current run's looper; throws std::logic_error when there is no run.
Hold hold_loop();

using Job = std::function<void(lua_State*)>;

class Home {
 public:
  virtual ~Home() = default;
  // Queues job to run on the home's thread with its interpreter. False when that interpreter
  // has ended; the job is then dropped (destroyed, never run).
  virtual bool post(Job job) = 0;
};

// The home of interpreter L, or nullptr when L belongs to neither the UI thread nor a worker
// (a task's interpreter, which ends with its function). Call on L's own thread.
std::shared_ptr<Home> home_of(lua_State* L);

// Reports an uncaught error of runtime work (a thread, task, timer or callback): stderr and
// the system log (tag "lua", level E), and the run will exit with status 1 at its end. Quiet
// once the run is ending.
void report_error(const std::string& where, const std::string& message);

// A warning about runtime work: one line on stderr and in the system log (tag "lua", level
// W). Quiet once the run is ending.
void report_warning(const std::string& message);

// Warns when the function value src[0] handed to what ("thread", "task", "timer") has
// upvalues, which do not cross interpreters.
void warn_lost_upvalues(const CopiedValues& src, const char* what);

// A host interpreter for runtime work: the host context as `activity` (or `service`), noted
// on the creating thread, interrupted at its next instruction when the run ends. Use it on
// the creating thread only. Throws std::runtime_error when the run is ending.
class WorkInterpreter {
 public:
  explicit WorkInterpreter(const bridge::Ref& context);
  ~WorkInterpreter();
  WorkInterpreter(const WorkInterpreter&) = delete;
  WorkInterpreter& operator=(const WorkInterpreter&) = delete;

  lua_State* state() const { return interp_.state(); }
  Status pcall(int nargs, int nresults) { return interp_.pcall(nargs, nresults); }

 private:
  // Counts the interpreter as starting from before its construction until it is registered,
  // so that the end of the run waits for it too (declared before interp_: made first).
  class Starting {
   public:
    Starting();  // throws std::runtime_error when the run is ending
    ~Starting();
    Starting(const Starting&) = delete;
    Starting& operator=(const Starting&) = delete;
    void done_locked();  // with the live set's lock held

   private:
    bool counted_ = true;
  };

  Starting starting_;
  Interpreter interp_;
};

// Interpreters for runtime work alive right now (tests check that none leak).
int live_work_interpreters();

// An OS thread owning one WorkInterpreter. body runs first; it may then call run_jobs to
// serve posted jobs until quit(). The worker keeps itself alive until its thread ends.
class Worker : public Home, public std::enable_shared_from_this<Worker> {
 public:
  using Body = std::function<void(Worker& self, lua_State* L)>;

  static std::shared_ptr<Worker> spawn(std::string thread_name, bridge::Ref context, Body body);

  bool post(Job job) override;
  // Ends run_jobs after the job in hand; jobs still queued are dropped.
  void quit();
  bool finished() const;
  // Serves jobs until quit() or the end of the run. Called by the body on the worker thread.
  void run_jobs(lua_State* L);

  Worker(std::string name, bridge::Ref context, Body body);  // use spawn

 private:
  void main();

  const std::string name_;
  bridge::Ref context_;
  Body body_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool quit_ = false;
  bool accepting_ = true;
  bool finished_ = false;
};

}  // namespace korvane::host
