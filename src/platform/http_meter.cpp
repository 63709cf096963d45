/*
 * Implements the shared token bucket and pause flag, all under one mutex. A transfer calls admit
 * before taking in a piece and, when refused, sleeps for what wait returns. Changes of rate or
 * pause reach the on_change listener after the lock is released. Resuming, or give_up_waits, wakes
 * every thread blocked in wait_unpaused.
 */
#include "platform/http_meter.h"

#include <algorithm>

namespace updater::platform {

namespace {

// The bucket holds at most this share of a second's bytes, so a transfer that waited cannot then burst
// far past the rate; never less than one socket read.
constexpr double kBurstSeconds = 0.05;
constexpr double kMinBurstBytes = 64 * 1024;

}  // namespace

HttpMeter& HttpMeter::shared() {
  // Never destroyed: transfers may still consult it while the process ends.
  static HttpMeter* meter = new HttpMeter();
  return *meter;
}

void HttpMeter::set_rate(std::uint64_t bytes_per_second) {
  {
    std::lock_guard lock(mutex_);
    if (rate_ == bytes_per_second) return;
    rate_ = bytes_per_second;
    // Emptying the bucket and restarting the clock drops any credit or debt from the old rate, so
    // the new one counts from now.
    tokens_ = 0;
    last_ = Clock::now();
  }
  changed();
}

std::uint64_t HttpMeter::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void HttpMeter::set_paused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
  }
  resumed_.notify_all();
  changed();
}

bool HttpMeter::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

bool HttpMeter::wait_unpaused() {
  std::unique_lock lock(mutex_);
  resumed_.wait(lock, [this] { return !paused_ || given_up_; });
  return !paused_;
}

void HttpMeter::give_up_waits() {
  {
    std::lock_guard lock(mutex_);
    given_up_ = true;
  }
  resumed_.notify_all();
}

void HttpMeter::refill_locked(Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (seconds <= 0) return;
  // For example, at 10,000,000 B/s the cap is 500,000 bytes; at 100,000 B/s the 65,536-byte floor
  // applies.
  const double burst = std::max(static_cast<double>(rate_) * kBurstSeconds, kMinBurstBytes);
  tokens_ = std::min(tokens_ + seconds * static_cast<double>(rate_), burst);
}

bool HttpMeter::admit(std::size_t bytes, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (rate_ == 0) return true;
  refill_locked(now);
  if (tokens_ <= 0) return false;
  tokens_ -= static_cast<double>(bytes);
  return true;
}

HttpMeter::Clock::duration HttpMeter::wait(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (rate_ == 0) return Clock::duration::zero();
  refill_locked(now);
  if (tokens_ > 0) return Clock::duration::zero();
  // Negative tokens are debt: 50,000 bytes owed at 100,000 B/s gives 0.5 s, plus 100 µs so that
  // admit then finds the bucket positive.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(-tokens_ / static_cast<double>(rate_))) +
         std::chrono::microseconds(100);
}

void HttpMeter::on_change(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void HttpMeter::changed() {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener();
}

}  // namespace updater::platform
