/*
 * Connects Android's Handler, Looper and SystemClock to a UI loop that is plugged in from outside
 * as two functions, a poster and a clock. Handler.post wraps a runnable in a ticket and hands a
 * closure to post_to_ui, which passes it to the poster. The poster and clock should be set before
 * timing matters, since the fallbacks run work at once and report time 0.
 */
#include "platform/ui_loop.hpp"

#include "bridge/declare.hpp"
#include "bridge/invoke.hpp"
#include "platform/device.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <memory>
#include <vector>

namespace korvane::platform {
namespace {

// A static inside the function is built on first use, so it is ready even if another file's static
// initialiser asks for it.
UiPoster& poster() {
  static UiPoster p;
  return p;
}

UiClock& clock() {
  static UiClock c;
  return c;
}

}  // namespace

void set_ui_poster(UiPoster p) { poster() = std::move(p); }

void set_ui_clock(UiClock c) { clock() = std::move(c); }

int64_t ui_clock_ms() { return clock() ? clock()() : 0; }

// Without a poster, fn runs before this returns, on the calling thread, and the delay is ignored.
void post_to_ui(std::function<void()> fn, int64_t delay_ms) {
  if (poster()) poster()(std::move(fn), delay_ms);
  else fn();
}

namespace {

using bridge::Declare;
using bridge::Value;
using RunnableArg = bridge::Java<"java.lang.Runnable">;

// The main thread's looper: the UI loop.
class Looper : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.Looper";
};

// One object for the whole run, so myLooper() == getMainLooper() holds.
Value main_looper() {
  static const bridge::Ref looper = bridge::make<Looper>();
  return Value(looper);
}

// A handler of the UI loop. Each posted runnable carries a ticket; removeCallbacks voids the
// tickets of that runnable, so the loop skips them when they fall due.
class Handler : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.Handler";
  // Shared by the handler's list and the posted closure. An empty runnable means it has already
  // been started.
  struct Ticket {
    bridge::Ref runnable;
    bool cancelled = false;
  };
  void post(bridge::Ref r, int64_t delay_ms) {
    if (!r) bridge::throw_java("java.lang.NullPointerException", "runnable is null");
    auto ticket = std::make_shared<Ticket>(Ticket{r});
    // Finished and cancelled tickets are dropped here, on the next post, which keeps the list from
    // growing.
    std::erase_if(pending, [](const std::shared_ptr<Ticket>& t) { return t->cancelled || !t->runnable; });
    pending.push_back(ticket);
    // Captures the ticket and not the handler, so the closure stays valid if the handler is gone
    // by then.
    post_to_ui([ticket] {
      if (ticket->cancelled) return;
      // Emptied before the call, so hasCallbacks is already false for this post while it runs, and
      // a runnable that posts itself again gets a new ticket.
      bridge::Ref run = std::move(ticket->runnable);  // done: no longer pending
      bridge::call(run, "run", {});
    }, std::max<int64_t>(delay_ms, 0));
  }
  // Marks tickets and leaves the loop's closures in place. A runnable posted twice has two
  // tickets, and both are cancelled. Null matches every ticket.
  void remove(const bridge::Ref& r) {
    for (auto& t : pending)
      if (!r || t->runnable == r) t->cancelled = true;
  }
  // The test for an empty runnable keeps a null argument from matching a ticket that has already
  // run.
  bool has(const bridge::Ref& r) const {
    return std::any_of(pending.begin(), pending.end(),
                       [&](const auto& t) { return !t->cancelled && t->runnable && t->runnable == r; });
  }
  std::vector<std::shared_ptr<Ticket>> pending;
};

const Declare<> kSystemClock("android.os.SystemClock", [](auto& c) {
  c.static_method("uptimeMillis", [] { return ui_clock_ms(); });
  c.static_method("elapsedRealtime", [] { return ui_clock_ms(); });
  c.static_method("elapsedRealtimeNanos", [] { return ui_clock_ms() * 1000000; });
  c.static_method("currentThreadTimeMillis", [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  });
  c.static_method("sleep", [](int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });
});

const Declare<Looper> kLooper("android.os.Looper", [](auto& c) {
  c.static_method("getMainLooper", [] { return main_looper(); });
  c.static_method("myLooper", [] { return main_looper(); });
  c.method("getThread", [](Looper&) { return Value(); });
});

const Declare<Handler> kHandler("android.os.Handler", [](auto& c) {
  c.template constructor<>();
  c.constructor([](bridge::Java<"android.os.Looper">) { return std::make_shared<Handler>(); });
  c.method("post", [](Handler& h, RunnableArg r) {
    h.post(r.value, 0);
    return true;
  });
  c.method("postDelayed", [](Handler& h, RunnableArg r, int64_t ms) {
    h.post(r.value, ms);
    return true;
  });
  c.method("removeCallbacks", [](Handler& h, RunnableArg r) {
    // The guard matters because remove treats null as "all".
    if (r.value) h.remove(r.value);
  });
  // With null: every runnable this handler has pending.
  c.method("removeCallbacksAndMessages", [](Handler& h, Value) { h.remove(nullptr); });
  // The SDK level is read when this declaration runs, so the device must be set up by then.
  if (device().sdk >= 29) c.method("hasCallbacks", [](Handler& h, RunnableArg r) { return h.has(r.value); });
  c.method("getLooper", [](Handler&) { return main_looper(); });
});

}  // namespace


}  // namespace korvane::platform
