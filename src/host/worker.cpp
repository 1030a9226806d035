/*
 * Keeps interpreters for background work and ends them with the run. A registry under one mutex
 * lists the interpreters and workers alive; end_run, hooked to the looper's close, interrupts them
 * and waits for the registry to empty. Jobs reach an interpreter through its home, which is either
 * the UI looper or a worker's queue. The registry lock is taken before a worker's own lock, never
 * while holding it.
 */
#include "host/worker.hpp"

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "host/error_hint.hpp"
#include "host/host_context.hpp"
#include "host/value_copy.hpp"
#include "luax/luax.hpp"
#include "platform/content.hpp"
#include "platform/java_lang_thread.hpp"

namespace korvane::host {
namespace {

constexpr const char* kHomeKey = "korvane.host.home";
constexpr const char* kHomeMeta = "korvane.host.home_meta";
constexpr auto kEndWait = std::chrono::seconds(5);

// Every interpreter and worker of runtime work alive, so that the end of a run can stop them.
struct Live {
  std::mutex mu;
  std::condition_variable cv;
  std::set<lua_State*> states;
  std::set<std::shared_ptr<Worker>> workers;
  int starting = 0;                // work interpreters being made, not yet in states
  const Looper* hooked = nullptr;  // the looper whose close ends them
  uint64_t run = 1;                // counts runs; holds of ended runs are void
  bool ending = false;
};

Live& live() {
  static Live* l = new Live;  // never destroyed: detached threads may still reach it at exit
  return *l;
}

// The hook stays set after it raises, so a script that catches the error with pcall is interrupted
// again at its next instruction.
void stop_hook(lua_State* L, lua_Debug*) { luaL_error(L, "run ended"); }

// Runs when the run's looper closes: interrupts every interpreter of runtime work at its next
// instruction, ends the workers' job loops and waits (boundedly) for all of them to finish.
void end_run() {
  Live& l = live();
  std::unique_lock<std::mutex> lock(l.mu);
  // Set before the hooks: an interpreter registered during the wait below misses this loop, sees
  // the flag and hooks itself.
  l.ending = true;
  for (lua_State* L : l.states) lua_sethook(L, stop_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
  for (const auto& w : l.workers) w->quit();
  auto done = [&] { return l.states.empty() && l.workers.empty() && l.starting == 0; };
  // Waiting gives up the lock, which finishing threads need to take themselves off the lists.
  l.cv.wait_for(lock, kEndWait, done);
  if (!done())
    std::fprintf(stderr, "korvane run: %zu runtime interpreters still busy at exit\n", l.states.size());
  l.ending = false;
  // Cleared so that the next run registers end_run even if its looper has the same address.
  l.hooked = nullptr;
  ++l.run;
}

// Called with live().mu held.
void ensure_hooked_locked() {
  Live& l = live();
  if (l.ending) throw std::runtime_error("the run is ending");
  Looper& looper = Runtime::current().looper();
  if (l.hooked == &looper) return;
  l.hooked = &looper;
  looper.on_close(end_run);
}

// The interpreter's registry owns this box, so __gc destroys it when the interpreter closes. That
// clears the flag shared with UiHome and its queued messages; home itself may live on elsewhere.
struct HomeBox {
  HomeBox(std::shared_ptr<Home> h, std::shared_ptr<bool> a) : home(std::move(h)), alive(std::move(a)) {}
  HomeBox(const HomeBox&) = delete;
  HomeBox& operator=(const HomeBox&) = delete;
  std::shared_ptr<Home> home;
  std::shared_ptr<bool> alive;  // UI homes: false once the interpreter has closed
  ~HomeBox() {
    if (alive) *alive = false;
  }
};

// Jobs for an interpreter of the UI thread run as looper messages.
class UiHome : public Home {
 public:
  UiHome(lua_State* L, std::shared_ptr<bool> alive) : L_(L), alive_(std::move(alive)) {}
  bool post(Job job) override {
    if (!Runtime::exists()) return false;
    lua_State* L = L_;
    auto alive = alive_;
    Runtime::current().looper().post([L, alive, job = std::move(job)]() mutable {
      // Checked when the message runs, since the interpreter may close after post has returned
      // true; L is dangling then and the job is dropped.
      if (*alive) job(L);
      job = nullptr;
    });
    return true;
  }

 private:
  lua_State* L_;
  std::shared_ptr<bool> alive_;
};

void set_home(lua_State* L, std::shared_ptr<Home> home, std::shared_ptr<bool> alive) {
  // __gc must be in place before the userdata gets this metatable, or Lua would not mark it for
  // finalization. The table is pushed whether new or not, hence the pop.
  if (luaL_newmetatable(L, kHomeMeta)) {
    lua_pushcfunction(L, luax::destroy_userdata<HomeBox>);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  luax::new_userdata<HomeBox>(L, kHomeMeta, std::move(home), std::move(alive));
  lua_setfield(L, LUA_REGISTRYINDEX, kHomeKey);
}

}  // namespace

Hold hold_loop() {
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  ensure_hooked_locked();
  Looper& looper = Runtime::current().looper();
  looper.hold();
  return std::make_shared<LoopHold>(looper, l.run);
}

LoopHold::~LoopHold() {
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  // A hold made in run 1 and dropped after end_run has moved to run 2 skips the release, so
  // looper_, which may be gone by then, is not touched.
  if (run_ == l.run) looper_.release();
}

std::shared_ptr<Home> home_of(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, kHomeKey) == LUA_TUSERDATA) {
    auto* box = static_cast<HomeBox*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return box->home;
  }
  lua_pop(L, 1);
  if (!Runtime::exists() || !Runtime::current().looper().on_ui_thread()) return nullptr;
  // L may be a coroutine that is collected before a queued job runs, so the home keeps the main
  // thread, which lives as long as the interpreter.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  auto alive = std::make_shared<bool>(true);
  auto home = std::make_shared<UiHome>(main, alive);
  set_home(L, home, alive);
  return home;
}

namespace {

// Writes one report unless the run has ended; counts it as uncaught when it is an error.
void report(char level, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(live().mu);
    if (live().ending || !Runtime::exists()) return;  // the run has ended
    if (level == 'E') Runtime::current().count_uncaught_error();
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", (level == 'E' ? with_hint(text) : text).c_str());
  if (Runtime::exists()) Runtime::current().log().write(level, "lua", text);
}

}  // namespace

void report_error(const std::string& where, const std::string& message) { report('E', where + ": " + message); }

void report_warning(const std::string& message) { report('W', message); }

void warn_lost_upvalues(const CopiedValues& src, const char* what) {
  if (src.empty()) return;
  int n = src.lost_upvalues(0);
  if (n == 0) return;
  report_warning(src.defined_at(0) + ": function passed to " + what + " has " + std::to_string(n) +
                 (n == 1 ? " upvalue" : " upvalues") + "; upvalues do not cross interpreters");
}

WorkInterpreter::Starting::Starting() {
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  ensure_hooked_locked();
  // Last step, so a throw above leaves the count unchanged: no destructor runs for an object whose
  // constructor threw.
  ++l.starting;
}

WorkInterpreter::Starting::~Starting() {
  if (!counted_) return;
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  done_locked();
}

void WorkInterpreter::Starting::done_locked() {
  if (!counted_) return;
  counted_ = false;
  --live().starting;
  live().cv.notify_all();
}

WorkInterpreter::WorkInterpreter(const bridge::Ref& context) : interp_(Runtime::current()) {
  lua_State* L = interp_.state();
  bool service = dynamic_cast<platform::Service*>(context.get()) != nullptr;
  if (context) set_host_context(L, context, service ? "service" : "activity");
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  // Added to states and taken off starting under one lock, so end_run never finds the interpreter
  // missing from both.
  l.states.insert(L);
  starting_.done_locked();
  // Made while the run was ending: stopped at its first instruction, like the others.
  if (l.ending) lua_sethook(L, stop_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

WorkInterpreter::~WorkInterpreter() {
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  // Erased before the member interp_ is destroyed, so end_run never sets a hook on a closed state.
  l.states.erase(interp_.state());
  l.cv.notify_all();
}

int live_work_interpreters() {
  std::lock_guard<std::mutex> lock(live().mu);
  return static_cast<int>(live().states.size());
}

Worker::Worker(std::string name, bridge::Ref context, Body body)
    : name_(std::move(name)), context_(std::move(context)), body_(std::move(body)) {}

std::shared_ptr<Worker> Worker::spawn(std::string thread_name, bridge::Ref context, Body body) {
  auto w = std::make_shared<Worker>(std::move(thread_name), std::move(context), std::move(body));
  {
    Live& l = live();
    std::lock_guard<std::mutex> lock(l.mu);
    ensure_hooked_locked();
    // Listed before its thread starts, so end_run can already tell it to quit and wait for it.
    l.workers.insert(w);
  }
  std::thread([w] { w->main(); }).detach();
  return w;
}

void Worker::main() {
  platform::set_current_thread_name(name_);
  try {
    // wi goes out of scope with this block, so the interpreter is closed before the worker counts
    // as finished or leaves the list.
    WorkInterpreter wi(context_);
    set_home(wi.state(), shared_from_this(), nullptr);
    body_(*this, wi.state());
  } catch (const std::exception& e) {
    report_error(name_, e.what());
  }
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Closed and emptied under one lock: a racing post either lands in dropped or returns false.
    accepting_ = false;
    finished_ = true;
    dropped.swap(jobs_);
  }
  // Done outside mu_, because destroying a job may release a Hold, whose destructor takes
  // live().mu; end_run takes these two locks in the opposite order.
  dropped.clear();
  body_ = nullptr;
  context_.reset();
  Live& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  l.workers.erase(shared_from_this());
  l.cv.notify_all();
}

bool Worker::post(Job job) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!accepting_) return false;
  jobs_.push_back(std::move(job));
  cv_.notify_all();
  return true;
}

void Worker::quit() {
  std::lock_guard<std::mutex> lock(mu_);
  // The flag stays set, so a quit that comes before run_jobs makes it return at once.
  quit_ = true;
  cv_.notify_all();
}

bool Worker::finished() const {
  std::lock_guard<std::mutex> lock(mu_);
  return finished_;
}

void Worker::run_jobs(lua_State* L) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // The job runs unlocked so that it, or another thread, can call post or quit meanwhile; mu_ is
    // not recursive.
    lock.unlock();
    try {
      job(L);
    } catch (const std::exception& e) {
      report_error(name_, e.what());
    }
    // What the job captured is destroyed before mu_ is taken again, for the same lock order as in
    // main.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace korvane::host
