/*
 * Runs a Lua function once after a delay, or repeatedly at a period, and exposes this as
 * com.vintra.LuaTimer. A looper message calls fire, fire posts tick to the timer's worker, and
 * tick calls the function and then queues the next message, so two calls of one timer never
 * overlap. The mutex mu_ guards the state these threads share; tick releases it while the function
 * runs, so the function may stop or change its own timer. A stopped timer cannot be started again.
 */
#include <atomic>

#include "bridge/array.hpp"
#include "host/runtime_facilities.hpp"
#include "luax/luax.hpp"
#include "platform/content.hpp"

namespace korvane::host {
namespace {

constexpr const char* kTimerFunctionKey = "korvane.timer.function";
constexpr const char* kTimerArgsKey = "korvane.timer.args";  // {n = count, ...}

std::atomic<int> g_timer_number{0};

}  // namespace

RuntimeTimer::RuntimeTimer(bridge::Ref context, CopiedValues src, CopiedValues args)
    : context_(std::move(context)), src_(std::move(src)), args_(std::move(args)) {
  // Reads the member src_, since the parameter src has already been moved from.
  warn_lost_upvalues(src_, "timer");
}

// The timer's thread loads the function and its arguments once, then serves ticks. Ticks are
// looper messages on the host clock that hand each call to the thread, holding the loop
// until the call is over and the next tick is queued.
void RuntimeTimer::start(int64_t delay_ms, int64_t period_ms) {
  std::lock_guard<std::mutex> lock(mu_);
  if (started_ || cancelled_)
    bridge::throw_java("java.lang.IllegalStateException", "Task already scheduled or cancelled");
  if (delay_ms < 0) bridge::throw_java("java.lang.IllegalArgumentException", "Negative delay.");
  if (period_ms < 0) bridge::throw_java("java.lang.IllegalArgumentException", "Non-positive period.");
  started_ = true;
  period_ = period_ms;
  auto self = std::static_pointer_cast<RuntimeTimer>(shared_from_this());
  worker_ = Worker::spawn("Timer-" + std::to_string(g_timer_number++), context_,
                          [self](Worker& w, lua_State* L) mutable {
    Status st = run_protected(L, 0, [&](lua_State* S) {
      push_source(S, self->src_);
      lua_setfield(S, LUA_REGISTRYINDEX, kTimerFunctionKey);
      int n = self->args_.push_all(S);
      // The table goes below the n values, which are then popped into it from last to first: [a,
      // b] becomes [t, a, b], then t[2] = b and t[1] = a. The count is stored as "n" because nil
      // arguments leave holes that a length lookup could miss.
      lua_createtable(S, n, 1);
      lua_insert(S, 1);
      for (int i = n; i >= 1; --i) lua_rawseti(S, 1, i);
      lua_pushinteger(S, n);
      lua_setfield(S, 1, "n");
      lua_setfield(S, LUA_REGISTRYINDEX, kTimerArgsKey);
    });
    if (!st.ok()) {
      report_error("LuaTimer", st.message());
      // start holds mu_ until the first tick is queued, so this stop waits for it and then finds
      // both token_ and worker_ set.
      self->stop();
    }
    // The timer owns the worker, so this callable must not go on owning the timer after loading.
    self.reset();
    w.run_jobs(L);
  });
  schedule_locked(delay_ms);
}

// The caller must hold mu_, which guards token_. The message owns the timer, so a scheduled timer
// stays alive until it fires or is removed.
void RuntimeTimer::schedule_locked(int64_t delay_ms) {
  auto self = std::static_pointer_cast<RuntimeTimer>(shared_from_this());
  token_ = Runtime::current().looper().post([self] { self->fire(); }, delay_ms);
}

// On the UI thread: the tick is due; hand it to the timer's thread.
void RuntimeTimer::fire() {
  std::shared_ptr<Worker> w;
  {
    std::lock_guard<std::mutex> lock(mu_);
    token_ = 0;
    if (cancelled_) return;
    w = worker_;
  }
  // Taken before the post and released after tick has queued its successor, so there is no gap in
  // which the loop has neither a hold nor a message.
  Hold hold = hold_loop();
  auto self = std::static_pointer_cast<RuntimeTimer>(shared_from_this());
  w->post([self, hold](lua_State* L) mutable {
    self->tick(L);
    hold.reset();
  });
}

void RuntimeTimer::tick(lua_State* L) {
  Looper& looper = Runtime::current().looper();
  int64_t began = looper.now_ms();
  bool call;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (cancelled_) return;
    call = enabled_;
  }
  if (call) {
    luax::StackGuard guard(L);
    int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kTimerFunctionKey);
    lua_getfield(L, LUA_REGISTRYINDEX, kTimerArgsKey);
    lua_getfield(L, -1, "n");
    lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 1);
    // With top = 0 and two arguments, the function is at 1, the table at 2 and the values at 3 and
    // 4. Removing the table leaves the function and two values, so the argument count is 3 - 0 - 1
    // = 2.
    int args = lua_gettop(L);
    luaL_checkstack(L, static_cast<int>(n) + 4, "too many timer arguments");
    for (lua_Integer i = 1; i <= n; ++i) lua_rawgeti(L, args, i);
    lua_remove(L, args);
    call_and_capture(L, lua_gettop(L) - top - 1, nullptr, "LuaTimer");
  }
  std::lock_guard<std::mutex> lock(mu_);
  // The function, or another thread, may have stopped the timer during the call.
  if (cancelled_) return;
  if (period_ <= 0) {
    cancelled_ = true;  // a one-shot timer is done
    worker_->quit();
    return;
  }
  // The period runs from start to start: with 100 ms, a call of 30 ms leaves a delay of 70, and
  // one of 130 ms gives 0.
  int64_t spent = looper.now_ms() - began;
  schedule_locked(spent < period_ ? period_ - spent : 0);
}

void RuntimeTimer::stop() {
  std::lock_guard<std::mutex> lock(mu_);
  cancelled_ = true;
  if (token_ != 0) Runtime::current().looper().remove(token_);
  token_ = 0;
  if (worker_) worker_->quit();
}

// A disabled timer keeps ticking and skips only the call, so a one-shot timer that is due while
// disabled still ends.
void RuntimeTimer::set_enabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mu_);
  enabled_ = enabled;
}

bool RuntimeTimer::enabled() const {
  std::lock_guard<std::mutex> lock(mu_);
  return enabled_;
}

void RuntimeTimer::set_period(int64_t period_ms) {
  if (period_ms <= 0) bridge::throw_java("java.lang.IllegalArgumentException", "Non-positive period.");
  std::lock_guard<std::mutex> lock(mu_);
  period_ = period_ms;
}

int64_t RuntimeTimer::period() const {
  std::lock_guard<std::mutex> lock(mu_);
  return period_;
}

namespace {

using ContextArg = std::shared_ptr<platform::Context>;
using ObjectArray = bridge::Java<"java.lang.Object[]", bridge::Ref>;

std::shared_ptr<RuntimeTimer> make_timer(ContextArg ctx, const bridge::Value& src, const bridge::Ref& args) {
  CopiedValues code, copied;
  code.capture_java(src);
  if (code.empty() || (!code.is_string(0) && !code.is_function(0)))
    bridge::throw_java("java.lang.IllegalArgumentException", "a timer runs a function or source text");
  // A null args, as the two-argument constructor passes, fails the cast and gives a timer without
  // arguments.
  if (auto* a = dynamic_cast<bridge::JavaArray*>(args.get()))
    for (const bridge::Value& v : a->items()) copied.capture_java(v);
  return bridge::make<RuntimeTimer>(std::move(ctx), std::move(code), std::move(copied));
}

const bridge::Declare<RuntimeTimer> kLuaTimer("com.vintra.LuaTimer", [](auto& c) {
  c.constructor([](ContextArg ctx, bridge::Value src) { return make_timer(ctx, src, nullptr); });
  c.constructor([](ContextArg ctx, bridge::Value src, ObjectArray args) { return make_timer(ctx, src, args.value); });
  c.method("start", [](RuntimeTimer& self, int64_t delay) { self.start(delay, 0); });
  c.method("start", [](RuntimeTimer& self, int64_t delay, int64_t period) {
    // Zero means one-shot inside start, so it is refused here as an explicit period.
    if (period <= 0) bridge::throw_java("java.lang.IllegalArgumentException", "Non-positive period.");
    self.start(delay, period);
  });
  c.method("stop", &RuntimeTimer::stop);
  c.method("cancel", &RuntimeTimer::stop);
  c.method("setEnabled", &RuntimeTimer::set_enabled);
  c.method("isEnabled", &RuntimeTimer::enabled);
  c.method("getEnabled", &RuntimeTimer::enabled);
  c.method("setPeriod", &RuntimeTimer::set_period);
  c.method("getPeriod", &RuntimeTimer::period);
});

}  // namespace
}  // namespace korvane::host
