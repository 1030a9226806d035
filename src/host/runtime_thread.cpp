/*
 * Runs a script on a worker thread with its own interpreter and, in loop mode, goes on serving
 * calls and assignments sent from other threads. start spawns the worker under mu_; call and set
 * copy the worker pointer under that lock and post jobs to it, each job carrying its values and a
 * hold on the UI loop. The script has a hold of its own, given up before the worker begins
 * serving, so an idle thread does not keep the run open.
 */
#include <atomic>

#include "bridge/array.hpp"
#include "host/runtime_facilities.hpp"
#include "luax/luax.hpp"
#include "platform/content.hpp"

namespace korvane::host {
namespace {

// Atomic because thread objects may be created on several threads at once. Numbering starts at
// "Thread-0".
std::atomic<int> g_thread_number{0};

std::string next_thread_name() { return "Thread-" + std::to_string(g_thread_number++); }

}  // namespace

RuntimeThread::RuntimeThread(bridge::Ref context, CopiedValues src, bool loop, CopiedValues args)
    : JavaThread(next_thread_name(), 0),
      context_(std::move(context)),
      src_(std::move(src)),
      loop_(loop),
      args_(std::move(args)) {
  // Uses the member, as the parameter was moved into it.
  warn_lost_upvalues(src_, "thread");
}

void RuntimeThread::start() {
  // Held across the spawn, so two simultaneous starts cannot both create a worker. worker_ is not
  // cleared afterwards, so a finished thread cannot be started again.
  std::lock_guard<std::mutex> lock(mu_);
  if (worker_) bridge::throw_java("java.lang.IllegalThreadStateException", "Thread already started");
  // Taken on the starting thread, so the UI loop stays open even before the new thread gets to
  // run.
  Hold hold = hold_loop();
  auto self = std::static_pointer_cast<RuntimeThread>(shared_from_this());
  worker_ = Worker::spawn(name(), context_, [self, hold](Worker& w, lua_State* L) mutable {
    int top = lua_gettop(L);
    Status st = run_protected(L, 0, [&](lua_State* S) {
      push_source(S, self->src_);
      self->args_.push_all(S);
    });
    // The count excludes the function: one function and two arguments above top give 3 - 1 = 2.
    if (st.ok()) call_and_capture(L, lua_gettop(L) - top - 1, nullptr, "LuaThread");
    else report_error("LuaThread", st.message());
    lua_settop(L, top);
    // Must precede run_jobs, which would otherwise keep the UI loop held for as long as the thread
    // waits for jobs.
    hold.reset();
    if (self->loop_) w.run_jobs(L);
    // Gives up the reference that kept this object alive while its worker used src_ and args_.
    self.reset();
  });
}

void RuntimeThread::call(const std::string& name, CopiedValues args) {
  std::shared_ptr<Worker> w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    w = worker_;
  }
  // A call made before start is dropped without an error. The local copy keeps the worker alive
  // after the lock is released.
  if (!w) return;
  // One hold per queued call, released when the job has run, so the loop does not count as idle
  // with calls outstanding.
  Hold hold = hold_loop();
  w->post([name, args = std::move(args), hold](lua_State* L) mutable {
    luax::StackGuard guard(L);
    int top = lua_gettop(L);
    lua_getglobal(L, name.c_str());
    Status st = run_protected(L, 0, [&](lua_State* S) { args.push_all(S); });
    if (!st.ok()) report_error("LuaThread.call", st.message());
    call_and_capture(L, lua_gettop(L) - top - 1, nullptr, "LuaThread.call");
    hold.reset();
  });
}

void RuntimeThread::set(const std::string& name, CopiedValues value) {
  std::shared_ptr<Worker> w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    w = worker_;
  }
  if (!w) return;
  Hold hold = hold_loop();
  w->post([name, value = std::move(value), hold](lua_State* L) mutable {
    luax::StackGuard guard(L);
    Status st = run_protected(L, 0, [&](lua_State* S) {
      // An empty value assigns nil, which removes the global. The assignment runs protected
      // because a metatable on the globals table can raise an error.
      value.empty() ? lua_pushnil(S) : value.push(S, 0);
      lua_setglobal(S, name.c_str());
    });
    if (!st.ok()) report_error("LuaThread.set", st.message());
    hold.reset();
  });
}

// Has no effect before start and does not prevent a later one.
void RuntimeThread::quit() {
  std::lock_guard<std::mutex> lock(mu_);
  if (worker_) worker_->quit();
}

// False before start as well as after the worker has finished.
bool RuntimeThread::is_alive() const {
  std::lock_guard<std::mutex> lock(mu_);
  return worker_ && !worker_->finished();
}

namespace {

using ContextArg = std::shared_ptr<platform::Context>;
using ObjectArray = bridge::Java<"java.lang.Object[]", bridge::Ref>;

CopiedValues copy_one(const bridge::Value& v) {
  CopiedValues c;
  c.capture_java(v);
  return c;
}

// Null, as passed by the constructors without arguments, gives an empty list.
CopiedValues copy_array(const bridge::Ref& arr) {
  CopiedValues c;
  if (auto* a = dynamic_cast<bridge::JavaArray*>(arr.get()))
    for (const bridge::Value& v : a->items()) c.capture_java(v);
  return c;
}

std::shared_ptr<RuntimeThread> make_thread(ContextArg ctx, const bridge::Value& src, bool loop,
                                           const bridge::Ref& args) {
  return bridge::make<RuntimeThread>(std::move(ctx), copy_one(src), loop, copy_array(args));
}

// Constructors without the loop flag pass false, so those threads do not serve jobs after their
// script. Arguments are captured on the calling thread, before anything is handed to the worker.
const bridge::Declare<RuntimeThread> kLuaThread("com.vintra.LuaThread", [](auto& c) {
  c.extends("java.lang.Thread");
  c.constructor([](ContextArg ctx, bridge::Value src) { return make_thread(ctx, src, false, nullptr); });
  c.constructor([](ContextArg ctx, bridge::Value src, ObjectArray args) {
    return make_thread(ctx, src, false, args.value);
  });
  c.constructor([](ContextArg ctx, bridge::Value src, bool loop) { return make_thread(ctx, src, loop, nullptr); });
  c.constructor([](ContextArg ctx, bridge::Value src, bool loop, ObjectArray args) {
    return make_thread(ctx, src, loop, args.value);
  });
  c.method("start", &RuntimeThread::start);
  c.method("call", [](RuntimeThread& self, std::string name) { self.call(name, {}); });
  c.method("call", [](RuntimeThread& self, std::string name, ObjectArray args) {
    self.call(name, copy_array(args.value));
  });
  c.method("set", [](RuntimeThread& self, std::string name, bridge::Value v) { self.set(name, copy_one(v)); });
  c.method("quit", &RuntimeThread::quit);
  c.method("isAlive", &RuntimeThread::is_alive);
});

}  // namespace
}  // namespace korvane::host
