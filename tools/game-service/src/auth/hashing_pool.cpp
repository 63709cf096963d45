/*
 * Admission counting behind HashingPool::run: enter takes a free place at once or waits on freed_
 * for up to max_wait_, and leave gives the place back and wakes one waiter. Every counter changes
 * only while mutex_ is held.
 */
#include "auth/hashing_pool.h"

#include <algorithm>
#include <thread>

namespace game_service {

HashingPool::HashingPool(std::size_t workers, std::size_t queue, std::chrono::milliseconds max_wait)
    : workers_(workers != 0 ? workers : std::max(1u, std::thread::hardware_concurrency())),
      queue_(queue),
      max_wait_(max_wait) {}

bool HashingPool::enter() {
  std::unique_lock lock(mutex_);
  // The quick path is taken only when nobody is waiting, so a newcomer cannot overtake callers
  // already queued for a place.
  if (running_ < workers_ && waiting_ == 0) {
    peak_ = std::max(peak_, ++running_);
    return true;
  }
  if (waiting_ >= queue_) return false;
  ++waiting_;
  bool admitted = freed_.wait_for(lock, max_wait_, [this] { return running_ < workers_; });
  --waiting_;
  if (!admitted) return false;
  peak_ = std::max(peak_, ++running_);
  return true;
}

void HashingPool::leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  freed_.notify_one();
}

std::size_t HashingPool::peak_running() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

std::size_t HashingPool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace game_service

