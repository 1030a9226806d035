#include "host/looper.hpp"

#include <chrono>
#include <limits>

#include "platform/java_lang_thread.hpp"

namespace korvane::host {

namespace {
int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// now + ms for ms >= 0, held at the end of the clock instead of wrapping into the past.
int64_t later(int64_t now, int64_t ms) {
  return ms > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max() : now + ms;
}
}  // namespace

Looper::Looper(bool virtual_time)
    : virtual_time_(virtual_time), start_real_(steady_ms()), ui_thread_(std::this_thread::get_id()) {
  // Thread.sleep of scripts waits on this run's clock.
  platform::set_sleep_hook([this](int64_t ms) { sleep_ms(ms); });
}

Looper::~Looper() {
  platform::set_sleep_hook(nullptr);
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> lock(mu_);
    hooks.swap(close_hooks_);
    stopped_ = true;
    cv_.notify_all();
  }
  for (auto& h : hooks) h();
  // Dropped messages may release holds: destroy them outside the lock.
  std::map<Key, std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dropped.swap(queue_);
    tokens_.clear();
  }
}

int64_t Looper::real_now() const { return steady_ms(); }

int64_t Looper::clock_locked() const { return virtual_time_ ? virtual_now_ : real_now() - start_real_; }

int64_t Looper::now_ms() const {
  if (!virtual_time_) return real_now() - start_real_;
  std::lock_guard<std::mutex> lock(mu_);
  return virtual_now_;
}

uint64_t Looper::post(std::function<void()> fn, int64_t delay_ms) {
  std::lock_guard<std::mutex> lock(mu_);
  Key key{later(clock_locked(), delay_ms > 0 ? delay_ms : 0), ++seq_};
  queue_.emplace(key, std::move(fn));
  tokens_.emplace(key.seq, key);
  cv_.notify_all();
  return key.seq;
}

bool Looper::remove(uint64_t token) {
  std::function<void()> dropped;  // destroyed after the lock is released
  std::lock_guard<std::mutex> lock(mu_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return false;
  auto q = queue_.find(it->second);
  dropped = std::move(q->second);
  queue_.erase(q);
  tokens_.erase(it);
  return true;
}

void Looper::hold() {
  std::lock_guard<std::mutex> lock(mu_);
  ++holds_;
}

void Looper::release() {
  std::lock_guard<std::mutex> lock(mu_);
  --holds_;
  cv_.notify_all();
}

void Looper::stop() {
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

bool Looper::stopped() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stopped_;
}

void Looper::on_close(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  close_hooks_.push_back(std::move(fn));
}

// Virtual time: moves the clock to `to` and wakes the sleepers due by then. The woken are
// taken off the sleeper list here, so the clock cannot run past them before they resume.
void Looper::advance_locked(int64_t to) {
  if (to > virtual_now_) virtual_now_ = to;
  bool woke = false;
  while (!sleepers_.empty() && sleepers_.begin()->first <= virtual_now_) {
    sleepers_.begin()->second->woken = true;
    sleepers_.erase(sleepers_.begin());
    woke = true;
  }
  if (woke) cv_.notify_all();
}

bool Looper::take_due(int64_t until, bool run_to_until, int64_t real_deadline,
                      std::function<void()>& fn) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (stopped_) return false;
    int64_t now = clock_locked();
    if (!queue_.empty() && queue_.begin()->first.due <= now) {
      auto it = queue_.begin();
      fn = std::move(it->second);
      tokens_.erase(it->first.seq);
      queue_.erase(it);
      return true;
    }
    bool pending = !queue_.empty() || holds_ > 0;
    if (!pending && !run_to_until) return false;
    int64_t next = queue_.empty() ? INT64_MAX : queue_.begin()->first.due;
    if (virtual_time_) {
      if (holds_ - static_cast<int64_t>(sleepers_.size()) > 0) {
        // Work outside the queue is running and the clock stands still: wait for it to
        // post, sleep or finish (a bounded loop still ends in real time).
        if (real_deadline == INT64_MAX) {
          cv_.wait(lock);
        } else {
          if (real_now() >= real_deadline) return false;
          cv_.wait_for(lock, std::chrono::milliseconds(real_deadline - real_now()));
        }
        continue;
      }
      if (now >= until) return false;
      // Idle, or every holder sleeps on the clock: jump to the next thing due.
      int64_t target = next;
      if (!sleepers_.empty() && sleepers_.begin()->first < target) target = sleepers_.begin()->first;
      if (until < target) target = until;
      advance_locked(target);
      continue;
    }
    if (now >= until) return false;
    int64_t wait = (next < until ? next : until) - now;
    if (wait > 1000) wait = 1000;
    cv_.wait_for(lock, std::chrono::milliseconds(wait));
  }
}

bool Looper::due_now() const {
  std::lock_guard<std::mutex> lock(mu_);
  return !stopped_ && !queue_.empty() && queue_.begin()->first.due <= clock_locked();
}

void Looper::frame() {
  if (frame_hook_) frame_hook_();
}

Looper::Outcome Looper::loop(std::optional<int64_t> bound_ms) {
  int64_t bound = bound_ms && *bound_ms > 0 ? *bound_ms : 0;
  int64_t until = bound_ms ? later(now_ms(), bound) : INT64_MAX;
  int64_t real_deadline = bound_ms ? later(real_now(), bound) : INT64_MAX;
  std::function<void()> fn;
  frame();
  while (take_due(until, false, real_deadline, fn)) {
    fn();
    fn = nullptr;
    if (!due_now()) frame();
  }
  if (stopped()) return Outcome::kStopped;
  std::lock_guard<std::mutex> lock(mu_);
  bool pending = !queue_.empty() || holds_ > 0;
  return pending ? Outcome::kTimedOut : Outcome::kIdle;
}

void Looper::run_for(int64_t ms) {
  int64_t until = later(now_ms(), ms > 0 ? ms : 0);
  std::function<void()> fn;
  frame();
  while (take_due(until, true, INT64_MAX, fn)) {
    fn();
    fn = nullptr;
    if (!due_now()) frame();
  }
}

void Looper::sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(mu_);
  if (!virtual_time_) {
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped_; });
    return;
  }
  if (on_ui_thread()) {
    // The UI thread is blocked: nothing runs meanwhile, the clock just moves on.
    advance_locked(later(virtual_now_, ms));
    return;
  }
  if (stopped_) return;
  Sleeper self;
  auto entry = sleepers_.emplace(later(virtual_now_, ms), &self);
  cv_.notify_all();  // the loop may now be free to move the clock
  cv_.wait(lock, [&] { return self.woken || stopped_; });
  if (!self.woken) sleepers_.erase(entry);
}

}  // namespace korvane::host
