#include <algorithm>
#include <random>
#include <thread>

#include "storage/database.h"

namespace game_service {
namespace {

constexpr std::chrono::microseconds kLongestStep{250000};

std::chrono::microseconds random_part_of(std::chrono::microseconds step) {
  thread_local std::minstd_rand random{std::random_device{}()};
  // Between half the step and the whole of it: always some wait, never two in lock-step.
  std::uniform_int_distribution<std::int64_t> pick(step.count() / 2, step.count());
  return std::chrono::microseconds(pick(random));
}

}  // namespace

RetryPacing::RetryPacing(std::chrono::milliseconds budget) : deadline_(std::chrono::steady_clock::now() + budget) {}

bool RetryPacing::wait() {
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline_) return false;
  const auto pause = std::min<std::chrono::steady_clock::duration>(random_part_of(step_), deadline_ - now);
  std::this_thread::sleep_for(pause);
  step_ = std::min(step_ * 2, kLongestStep);
  ++tries_;
  return true;
}

}  // namespace game_service
