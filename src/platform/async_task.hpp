// android.os.AsyncTask's executors: THREAD_POOL_EXECUTOR, a pool of up to 20 threads named
// "AsyncTask #N" with an unbounded queue (java.util.concurrent.ThreadPoolExecutor; jobs start
// in submission order as threads become free), and SERIAL_EXECUTOR, which runs its jobs one
// at a time on that pool. Thread-safe; they live for the process and idle threads never keep
// it from exiting.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "bridge/declare.hpp"

namespace korvane::platform {

class ThreadPoolExecutor : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.util.concurrent.ThreadPoolExecutor";
  static constexpr int kMaximumPoolSize = 20;

  ThreadPoolExecutor();
  ~ThreadPoolExecutor() override;

  // Queues job to run on a pool thread.
  void submit(std::function<void()> job);
  // Executor.execute: runs r.run() on a pool thread.
  void execute(const bridge::Ref& runnable);
  int pool_size() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

class SerialExecutor : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.AsyncTask$SerialExecutor";
  void submit(std::function<void()> job);
  void execute(const bridge::Ref& runnable);

 private:
  void schedule_next_locked();
  std::mutex mu_;
  std::deque<std::function<void()>> jobs_;
  bool active_ = false;
};

// AsyncTask.THREAD_POOL_EXECUTOR and AsyncTask.SERIAL_EXECUTOR.
const std::shared_ptr<ThreadPoolExecutor>& thread_pool_executor();
const std::shared_ptr<SerialExecutor>& serial_executor();

}  // namespace korvane::platform
