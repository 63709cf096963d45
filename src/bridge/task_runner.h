// Runs task commands off the thread that receives messages.
//
// A cached pool: a task takes an idle worker or, when none is idle, a new one. Commands that block for
// long (downloads, sleeps, big hashes) therefore never queue a short command behind them, and a burst
// of short commands reuses a handful of warm threads. Idle workers end after a while.
#pragma once

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace updater {

class TaskRunner {
 public:
  explicit TaskRunner(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  ~TaskRunner();  // waits for running tasks
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void post(std::function<void()> task);
  // Blocks until no task is queued or running.
  void wait_idle();

 private:
  void worker_loop();

  std::chrono::milliseconds idle_timeout_;
  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  std::size_t busy_ = 0;
  bool stopping_ = false;
};

}  // namespace updater
