// Looper: the UI thread's message queue and the host clock. Other threads post work to it;
// work outside the queue (runtime threads, tasks, timers) holds the loop open until released.
// With virtual time the clock jumps to the next due message (or the next sleeper's wake-up)
// whenever the loop is idle or every holder is asleep on the host clock, so nothing waits in
// real time. post/remove/hold/release/stop/sleep_ms are thread-safe; loop and run_for run on
// the UI thread (the thread that created the looper) only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvane::host {

class Looper {
 public:
  enum class Outcome { kIdle, kStopped, kTimedOut };

  explicit Looper(bool virtual_time);
  // Runs the close hooks (they end the run's workers), then drops the messages still queued.
  ~Looper();
  Looper(const Looper&) = delete;
  Looper& operator=(const Looper&) = delete;

  bool virtual_time() const { return virtual_time_; }
  // Milliseconds since the run started, on the host clock.
  int64_t now_ms() const;
  // True on the UI thread.
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  // Queues fn to run on the UI thread after delay_ms; messages due at the same time run in
  // the order they were posted. Returns a token for remove().
  uint64_t post(std::function<void()> fn, int64_t delay_ms = 0);
  bool remove(uint64_t token);

  void hold();
  void release();
  void stop();
  bool stopped() const;

  // Runs messages until nothing is pending, stop() is called or, with a bound, the host clock
  // passes now + bound_ms (real time bounds the wall clock too).
  Outcome loop(std::optional<int64_t> bound_ms = std::nullopt);

  // Handles the messages that fall due within the next ms of host time, then leaves the clock
  // at now + ms. Under virtual time it first waits for running holders, whatever they post.
  void run_for(int64_t ms);

  // Blocks the calling thread for ms of host time. Under virtual time a sleeping holder no
  // longer keeps the clock still; on the UI thread the clock simply moves on by ms.
  void sleep_ms(int64_t ms);

  // Registers fn to run when the looper is destroyed, before its queue is dropped.
  void on_close(std::function<void()> fn);

  // Sets fn to run on the UI thread after each batch of messages (when nothing else is due
  // at once) and when a loop starts, as a device draws its frames: the host lays the window
  // out there. Set before the loop runs.
  void set_frame_hook(std::function<void()> fn) { frame_hook_ = std::move(fn); }

 private:
  struct Key {
    int64_t due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
  };
  struct Sleeper {
    bool woken = false;
  };
  bool due_now() const;
  void frame();
  bool take_due(int64_t until, bool run_to_until, int64_t real_deadline, std::function<void()>& fn);
  int64_t clock_locked() const;
  void advance_locked(int64_t to);
  int64_t real_now() const;

  const bool virtual_time_;
  const int64_t start_real_;
  const std::thread::id ui_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<Key, std::function<void()>> queue_;
  std::map<uint64_t, Key> tokens_;
  std::multimap<int64_t, Sleeper*> sleepers_;  // virtual time: wake-up time -> sleeper
  std::vector<std::function<void()>> close_hooks_;
  std::function<void()> frame_hook_;
  uint64_t seq_ = 0;
  int holds_ = 0;
  bool stopped_ = false;
  int64_t virtual_now_ = 0;
};

}  // namespace korvane::host
