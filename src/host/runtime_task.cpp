/*
 * Runs a function, a source text or a plain delay once and hands the outcome to a callback.
 * execute_on moves the task from pending to running and either posts finish to the looper after
 * the delay or submits run_in_background to an executor. Both ways end in finish, which marks the
 * task finished and delivers the callback unless the task was cancelled. The state, the cancel
 * flag and the callback are shared between threads under mu_.
 */
#include "bridge/array.hpp"
#include "host/runtime_facilities.hpp"
#include "platform/async_task.hpp"
#include "platform/content.hpp"

namespace korvane::host {

RuntimeTask::RuntimeTask(bridge::Ref context, CopiedValues src, Callback callback)
    : context_(std::move(context)), src_(std::move(src)), callback_(std::move(callback)) {
  // Reads the member, since the parameter has been moved from.
  warn_lost_upvalues(src_, "task");
}

// A negative delay becomes 0, because a negative delay_ms_ marks a task that runs code: -5 waits 0
// ms and then calls back.
RuntimeTask::RuntimeTask(bridge::Ref context, int64_t delay_ms, Callback callback)
    : context_(std::move(context)), delay_ms_(delay_ms < 0 ? 0 : delay_ms), callback_(std::move(callback)) {}

void RuntimeTask::execute_on(const bridge::Ref& executor, CopiedValues args) {
  auto* pool = dynamic_cast<platform::ThreadPoolExecutor*>(executor.get());
  auto* serial = executor ? dynamic_cast<platform::SerialExecutor*>(executor.get())
                          : platform::serial_executor().get();
  // Checked before the state changes, so a task refused for its executor is still pending and can
  // be executed later.
  if (pool == nullptr && serial == nullptr)
    bridge::throw_java("java.lang.IllegalArgumentException",
                       "the host runs tasks on AsyncTask.THREAD_POOL_EXECUTOR or SERIAL_EXECUTOR only");
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (state_ == State::kRunning)
      bridge::throw_java("java.lang.IllegalStateException", "Cannot execute task: the task is already running.");
    if (state_ == State::kFinished)
      bridge::throw_java("java.lang.IllegalStateException",
                         "Cannot execute task: the task has already been executed (a task can be executed only once)");
    state_ = State::kRunning;
  }
  // The queued work owns a reference, so the task survives even if the script drops it.
  auto self = std::static_pointer_cast<RuntimeTask>(shared_from_this());
  if (delay_ms_ >= 0) {
    // Only the host clock is involved: a looper message, holding nothing while it waits.
    Runtime::current().looper().post([self] { self->finish(nullptr, hold_loop()); }, delay_ms_);
    return;
  }
  // Taken before the job is queued, so the loop cannot run out of work between submission and
  // start. The job carries it along, and a job dropped unrun releases it.
  Hold hold = hold_loop();
  auto job = [self, args = std::move(args), hold]() mutable {
    self->run_in_background(args, std::move(hold));
  };
  if (pool) pool->submit(std::move(job));
  else serial->submit(std::move(job));
}

void RuntimeTask::run_in_background(const CopiedValues& args, Hold hold) {
  // A task cancelled while queued builds no interpreter, but still passes through finish to be
  // marked finished.
  if (is_cancelled()) {
    finish(nullptr, std::move(hold));
    return;
  }
  auto results = std::make_shared<CopiedValues>();
  try {
    // Scoped to the try block so that the interpreter is gone before finish posts the callback.
    WorkInterpreter wi(context_);
    lua_State* L = wi.state();
    int top = lua_gettop(L);
    Status st = run_protected(L, 0, [&](lua_State* S) {
      push_source(S, src_);
      args.push_all(S);
    });
    // Leaves out the function itself: with top 2, a function and three arguments make 6, and 6 - 2
    // - 1 = 3.
    if (st.ok()) call_and_capture(L, lua_gettop(L) - top - 1, results.get(), "LuaAsyncTask");
    else report_error("LuaAsyncTask", st.message());
  } catch (const std::exception& e) {
    report_error("LuaAsyncTask", e.what());
  }
  // Reached after errors too: if the source fails to load or run, the callback is still called,
  // with no values.
  finish(std::move(results), std::move(hold));
}

void RuntimeTask::finish(std::shared_ptr<const CopiedValues> results, Hold hold) {
  Callback cb;
  {
    std::lock_guard<std::mutex> lock(mu_);
    state_ = State::kFinished;
    // The early return destroys hold, which frees the loop without a callback.
    if (cancelled_) return;
    cb = std::move(callback_);
  }
  // Delivered after the lock is released, so mu_ is not held while posting to another
  // interpreter's home.
  deliver(std::move(cb), std::move(results), std::move(hold), "LuaAsyncTask callback");
}

// Sets a flag and does not interrupt code that is already running; it suppresses the callback.
// Once finish has marked the task finished this returns false, even if the callback is still
// queued, and a second cancel also returns false.
bool RuntimeTask::cancel() {
  std::lock_guard<std::mutex> lock(mu_);
  if (state_ == State::kFinished || cancelled_) return false;
  cancelled_ = true;
  return true;
}

bool RuntimeTask::is_cancelled() const {
  std::lock_guard<std::mutex> lock(mu_);
  return cancelled_;
}

namespace {

using ContextArg = std::shared_ptr<platform::Context>;
using ObjectArray = bridge::Java<"java.lang.Object[]", bridge::Ref>;
using Executor = bridge::Java<"java.util.concurrent.Executor">;

// A null reference or an object that is not an array gives an empty list.
CopiedValues copy_array(const bridge::Ref& arr) {
  CopiedValues c;
  if (auto* a = dynamic_cast<bridge::JavaArray*>(arr.get()))
    for (const bridge::Value& v : a->items()) c.capture_java(v);
  return c;
}

std::shared_ptr<RuntimeTask> make_task(ContextArg ctx, const bridge::Value& src, const bridge::Value& cb) {
  // Made first, so an unusable callback throws before any task exists. A number as source then
  // selects the delay form.
  Callback callback = make_callback(cb);
  if (src.is_number()) return bridge::make<RuntimeTask>(std::move(ctx), src.as_integer(), std::move(callback));
  CopiedValues code;
  code.capture_java(src);
  if (code.empty() || (!code.is_string(0) && !code.is_function(0)))
    bridge::throw_java("java.lang.IllegalArgumentException", "a task runs a function, source text or a delay");
  return bridge::make<RuntimeTask>(std::move(ctx), std::move(code), std::move(callback));
}

// execute passes a null executor, which selects the serial one. The flag given to cancel is
// ignored.
const bridge::Declare<RuntimeTask> kLuaAsyncTask("com.vintra.LuaAsyncTask", [](auto& c) {
  c.extends("android.os.AsyncTask");
  c.constructor([](ContextArg ctx, bridge::Value src) { return make_task(ctx, src, bridge::Value()); });
  c.constructor([](ContextArg ctx, bridge::Value src, bridge::Value cb) { return make_task(ctx, src, cb); });
  c.method("execute", [](RuntimeTask& self) { self.execute_on(nullptr, {}); });
  c.method("execute", [](RuntimeTask& self, ObjectArray args) { self.execute_on(nullptr, copy_array(args.value)); });
  c.method("executeOnExecutor", [](RuntimeTask& self, Executor ex, ObjectArray args) {
    self.execute_on(ex.value, copy_array(args.value));
  });
  c.method("cancel", [](RuntimeTask& self, bool) { return self.cancel(); });
  c.method("isCancelled", &RuntimeTask::is_cancelled);
});

}  // namespace
}  // namespace korvane::host
