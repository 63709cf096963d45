#pragma once
// One total rate for many answers at once, the way a line of fixed speed is shared by every connection on
// it: each sender books its bytes on one shared timeline and waits until their turn has come, so the
// answers together never leave faster than the rate, however many connections share it.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace game_service {

class TotalRate {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes per second; 0 = no limit.
  explicit TotalRate(std::uint64_t bytes_per_second) : rate_(bytes_per_second) {}

  // Books `bytes` and answers when they may leave (now or later); `now` for tests.
  Clock::time_point book(std::size_t bytes, Clock::time_point now = Clock::now());
  // Books `bytes` and sleeps until they may leave.
  void take(std::size_t bytes);

 private:
  const std::uint64_t rate_;
  std::mutex mutex_;
  // Where the shared timeline stands: the moment by which every byte booked so far has left.
  Clock::time_point booked_until_{};
};

}  // namespace game_service
