#include "http/total_rate.h"

#include <thread>

namespace game_service {

namespace {

// An idle line saves up at most this much time's worth of bytes, so that it does not then burst past its
// speed.
constexpr auto kBurst = std::chrono::milliseconds(20);

}  // namespace

TotalRate::Clock::time_point TotalRate::book(std::size_t bytes, Clock::time_point now) {
  if (rate_ == 0) return now;
  std::lock_guard lock(mutex_);
  if (booked_until_ < now - kBurst) booked_until_ = now - kBurst;
  booked_until_ += std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate_)));
  return booked_until_;
}

void TotalRate::take(std::size_t bytes) {
  const auto now = Clock::now();
  const auto leave = book(bytes, now);
  if (leave > now) std::this_thread::sleep_until(leave);
}

}  // namespace game_service
