/*
 * Runs queued jobs on detached worker threads and layers a one-at-a-time queue on top of them. A
 * job for the pool goes into a State shared with the workers, whose mutex guards the queue and the
 * counters; pool_thread takes jobs from the front. The serial executor keeps its own queue and
 * gives the pool one job at a time, and each finished job hands over the next. Jobs run with
 * neither mutex held. The serial mutex may be held while the pool's is taken, so the reverse order
 * must not be introduced.
 */
#include "platform/async_task.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/invoke.hpp"
#include "platform/java_lang_thread.hpp"

namespace korvane::platform {

// Shared by the pool object and its threads, so a thread never outlives what it waits on.
struct ThreadPoolExecutor::State {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  int threads = 0;
  int idle = 0;
  int next_number = 1;
  bool shutdown = false;
};

namespace {

void pool_thread(std::shared_ptr<ThreadPoolExecutor::State> s, int number) {
  set_current_thread_name("AsyncTask #" + std::to_string(number));
  std::unique_lock<std::mutex> lock(s->mu);
  for (;;) {
    ++s->idle;
    s->cv.wait(lock, [&] { return s->shutdown || !s->jobs.empty(); });
    --s->idle;
    // The wait ends with an empty queue only on shutdown, so jobs already queued are still run
    // before the thread leaves.
    if (s->jobs.empty()) break;
    std::function<void()> job = std::move(s->jobs.front());
    s->jobs.pop_front();
    // Released while the job runs, so other workers can go on and the job itself can submit more.
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      handle_uncaught_exception(e.what());
    }
    // Destroys what the job captured before the lock is taken again, as those destructors may run
    // code that needs the pool.
    job = nullptr;
    lock.lock();
  }
  --s->threads;
}

}  // namespace

ThreadPoolExecutor::ThreadPoolExecutor() : state_(std::make_shared<State>()) {}

// Does not join: each worker holds its own reference to State and leaves once the queue is empty.
ThreadPoolExecutor::~ThreadPoolExecutor() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->shutdown = true;
  state_->cv.notify_all();
}

void ThreadPoolExecutor::submit(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->jobs.push_back(std::move(job));
  // A woken worker counts as idle until it has the lock again, so idle is compared with the whole
  // queue. With one idle worker and two jobs waiting, 1 < 2 starts a second thread.
  if (state_->idle < static_cast<int>(state_->jobs.size()) && state_->threads < kMaximumPoolSize) {
    ++state_->threads;
    std::thread(pool_thread, state_, state_->next_number++).detach();
  }
  state_->cv.notify_one();
}

void ThreadPoolExecutor::execute(const bridge::Ref& runnable) {
  if (!runnable) bridge::throw_java("java.lang.NullPointerException", "runnable is null");
  submit([runnable] { bridge::call(runnable, "run", {}); });
}

int ThreadPoolExecutor::pool_size() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->threads;
}

void SerialExecutor::submit(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mu_);
  jobs_.push_back(std::move(job));
  if (!active_) schedule_next_locked();
}

void SerialExecutor::execute(const bridge::Ref& runnable) {
  if (!runnable) bridge::throw_java("java.lang.NullPointerException", "runnable is null");
  submit([runnable] { bridge::call(runnable, "run", {}); });
}

// The caller must hold mu_. active_ stays true from the hand-over of one job until the queue is
// found empty, which keeps submit from putting a second job on the pool.
void SerialExecutor::schedule_next_locked() {
  if (jobs_.empty()) {
    active_ = false;
    return;
  }
  active_ = true;
  std::function<void()> job = std::move(jobs_.front());
  jobs_.pop_front();
  // Keeps the executor alive until the job and its hand-over are done.
  auto self = std::static_pointer_cast<SerialExecutor>(shared_from_this());
  thread_pool_executor()->submit([self, job = std::move(job)]() mutable {
    // A destructor does the hand-over, so the queue moves on even when job() throws; the exception
    // then reaches pool_thread.
    struct Next {
      SerialExecutor& s;
      ~Next() {
        std::lock_guard<std::mutex> lock(s.mu_);
        s.schedule_next_locked();
      }
    } next{*self};
    job();
    job = nullptr;
  });
}

// Created at first use, so the constants of AsyncTask can ask for it whatever the order of static
// initialisation.
const std::shared_ptr<SerialExecutor>& serial_executor() {
  static const std::shared_ptr<SerialExecutor> serial = bridge::make<SerialExecutor>();
  return serial;
}

const std::shared_ptr<ThreadPoolExecutor>& thread_pool_executor() {
  static const std::shared_ptr<ThreadPoolExecutor> pool = bridge::make<ThreadPoolExecutor>();
  return pool;
}

namespace {

using bridge::Declare;

const Declare<> kExecutor("java.util.concurrent.Executor", [](auto& c) {
  c.interface_class();
  c.add_abstract("execute", {"java.lang.Runnable"});
});

const Declare<ThreadPoolExecutor> kThreadPoolExecutor("java.util.concurrent.ThreadPoolExecutor", [](auto& c) {
  c.implements("java.util.concurrent.Executor");
  c.method("execute", [](ThreadPoolExecutor& self, bridge::Java<"java.lang.Runnable"> r) { self.execute(r.value); });
  c.method("getPoolSize", &ThreadPoolExecutor::pool_size);
  c.method("getMaximumPoolSize", [](ThreadPoolExecutor&) { return ThreadPoolExecutor::kMaximumPoolSize; });
});

const Declare<SerialExecutor> kSerialExecutor("android.os.AsyncTask$SerialExecutor", [](auto& c) {
  c.implements("java.util.concurrent.Executor");
  c.method("execute", [](SerialExecutor& self, bridge::Java<"java.lang.Runnable"> r) { self.execute(r.value); });
});

const Declare<> kAsyncTask("android.os.AsyncTask", [](auto& c) {
  c.abstract_class();
  c.constant("THREAD_POOL_EXECUTOR", bridge::Value(bridge::Ref(thread_pool_executor())));
  c.constant("SERIAL_EXECUTOR", bridge::Value(bridge::Ref(serial_executor())));
});

}  // namespace
}  // namespace korvane::platform
