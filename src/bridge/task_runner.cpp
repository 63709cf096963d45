/*
 * A cached thread pool. post queues a task and either wakes an idle worker or starts a detached
 * one. Workers take tasks under the one mutex and end after idle_timeout_ passes with no work.
 * wait_idle and the destructor wait on idle_cv_ until the queue is empty and busy_ is zero, and
 * the destructor then sets stopping_ and waits for workers_ to reach zero.
 */
#include "bridge/task_runner.h"

#include <thread>

namespace updater {

TaskRunner::TaskRunner(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskRunner::~TaskRunner() {
  std::unique_lock lock(mutex_);
  idle_cv_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
  stopping_ = true;
  work_cv_.notify_all();
  idle_cv_.wait(lock, [&] { return workers_ == 0; });
}

void TaskRunner::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // Every queued task beyond the idle workers gets a thread of its own.
  if (idle_ >= queue_.size()) {
    work_cv_.notify_one();
    return;
  }
  ++workers_;
  std::thread([this] { worker_loop(); }).detach();
}

void TaskRunner::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_cv_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

void TaskRunner::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      // wait_for returns false only when the timeout passes with the queue still empty and no stop
      // asked. That worker then leaves the loop and ends.
      const bool woke = work_cv_.wait_for(lock, idle_timeout_, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;
    }
    if (queue_.empty()) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    task();
    // The task's captures are destroyed outside the lock and before busy_ drops, so wait_idle
    // cannot return while they still exist.
    task = nullptr;
    lock.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_cv_.notify_all();
  }
  --workers_;
  idle_cv_.notify_all();
}

}  // namespace updater
