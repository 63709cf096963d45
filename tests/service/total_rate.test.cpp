// The total speed of the game file answers (--files-rate): senders book their bytes on one timeline.
#include <gtest/gtest.h>

#include "http/total_rate.h"

namespace game_service::test {
namespace {

using namespace std::chrono_literals;
using Clock = TotalRate::Clock;

TEST(TotalRate, SendersShareOneTimelineAndAnIdleLineSavesOnlyABurst) {
  const Clock::time_point t0 = Clock::now();
  TotalRate line(1000000);  // 1 MB/s
  // Two senders at the same moment: the second's bytes leave after the first's, as on one line.
  const auto first = line.book(500000, t0);
  const auto second = line.book(500000, t0);
  EXPECT_NEAR(std::chrono::duration<double>(second - first).count(), 0.5, 1e-6);
  EXPECT_LE(first, t0 + 500ms);
  // After a long idle spell a booking waits its own bytes' time again, less at most a burst.
  const auto later = t0 + 10s;
  const auto after_idle = line.book(100000, later);
  EXPECT_GT(after_idle, later + 50ms);
  EXPECT_LE(after_idle, later + 100ms);

  TotalRate open(0);
  EXPECT_EQ(open.book(1u << 30, t0), t0) << "0: no limit";
}

}  // namespace
}  // namespace game_service::test
