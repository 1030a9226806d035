#include "host/looper.hpp"

#include <chrono>
#include <thread>

namespace korvane::host {

namespace {
int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Looper::Looper(bool virtual_time) : virtual_time_(virtual_time), start_real_(steady_ms()) {}

int64_t Looper::real_now() const { return steady_ms(); }

int64_t Looper::now_ms() const {
  if (!virtual_time_) return real_now() - start_real_;
  std::lock_guard<std::mutex> lock(mu_);
  return virtual_now_;
}

uint64_t Looper::post(std::function<void()> fn, int64_t delay_ms) {
  int64_t due = now_ms() + (delay_ms > 0 ? delay_ms : 0);
  std::lock_guard<std::mutex> lock(mu_);
  Key key{due, ++seq_};
  queue_.emplace(key, std::move(fn));
  tokens_.emplace(key.seq, key);
  cv_.notify_all();
  return key.seq;
}

bool Looper::remove(uint64_t token) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return false;
  queue_.erase(it->second);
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

bool Looper::take_due(int64_t until, std::function<void()>& fn) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (stopped_) return false;
    int64_t now = virtual_time_ ? virtual_now_ : real_now() - start_real_;
    if (!queue_.empty() && queue_.begin()->first.due <= now) {
      auto it = queue_.begin();
      fn = std::move(it->second);
      tokens_.erase(it->first.seq);
      queue_.erase(it);
      return true;
    }
    if (queue_.empty() && holds_ == 0) return false;
    int64_t next = queue_.empty() ? INT64_MAX : queue_.begin()->first.due;
    if (now >= until) return false;
    if (virtual_time_) {
      if (holds_ == 0) {
        // Idle: the clock jumps to the next due work (bounded by until).
        virtual_now_ = next < until ? next : until;
        continue;
      }
      // Work outside the queue is running: wait for it to post or finish.
      cv_.wait(lock);
      continue;
    }
    int64_t wait = (next < until ? next : until) - now;
    if (wait > 1000) wait = 1000;
    cv_.wait_for(lock, std::chrono::milliseconds(wait));
  }
}

Looper::Outcome Looper::loop(std::optional<int64_t> bound_ms) {
  int64_t until = bound_ms ? now_ms() + *bound_ms : INT64_MAX;
  std::function<void()> fn;
  while (take_due(until, fn)) {
    fn();
    fn = nullptr;
  }
  if (stopped()) return Outcome::kStopped;
  std::lock_guard<std::mutex> lock(mu_);
  bool pending = !queue_.empty() || holds_ > 0;
  return pending ? Outcome::kTimedOut : Outcome::kIdle;
}

void Looper::run_for(int64_t ms) {
  int64_t until = now_ms() + (ms > 0 ? ms : 0);
  std::function<void()> fn;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      int64_t now = virtual_time_ ? virtual_now_ : real_now() - start_real_;
      bool due = !queue_.empty() && queue_.begin()->first.due <= until;
      if (stopped_ || !due) {
        if (virtual_time_ && virtual_now_ < until) virtual_now_ = until;
        lock.unlock();
        if (!virtual_time_ && now < until && !stopped_)
          std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
        return;
      }
      if (queue_.begin()->first.due > now) {
        if (virtual_time_) {
          virtual_now_ = queue_.begin()->first.due;
        } else {
          cv_.wait_for(lock, std::chrono::milliseconds(queue_.begin()->first.due - now));
          continue;
        }
      }
      auto it = queue_.begin();
      fn = std::move(it->second);
      tokens_.erase(it->first.seq);
      queue_.erase(it);
    }
    fn();
    fn = nullptr;
  }
}

void Looper::sleep_ms(int64_t ms) {
  if (!virtual_time_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  int64_t until = virtual_now_ + ms;
  cv_.wait(lock, [&] { return virtual_now_ >= until || stopped_; });
}

}  // namespace korvane::host
