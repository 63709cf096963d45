/*
 * Tests ProgressThrottle, which decides for each stream key whether a progress report is sent now
 * or held back. offer returns send_now, or the time a held report should be flushed. take_due
 * hands over the newest held report of each stream that is due, plus the next due time. Every time
 * is an offset from a fixed t0, so no real clock is read.
 */
#include "bridge/progress_throttle.h"

#include <gtest/gtest.h>

namespace updater {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressThrottle::Clock;

// The clock's epoch serves as the fixed start point for all offsets.
const Clock::time_point t0{};

TEST(ProgressThrottle, FirstAndSpacedReportsGoAtOnceCloserOnesWaitAndTheNewestOfThemIsSentWhenDue) {
  // At most one report per stream goes out in each 100ms interval.
  ProgressThrottle throttle(100ms);
  EXPECT_TRUE(throttle.offer("s", "a", false, t0).send_now);
  // This report comes 30ms after the last one sent, so it is held until 0 + 100ms.
  const auto b = throttle.offer("s", "b", false, t0 + 30ms);
  EXPECT_FALSE(b.send_now);
  ASSERT_TRUE(b.flush_at);
  EXPECT_EQ(*b.flush_at, t0 + 100ms);
  // A newer report replaces the waiting one and needs no second flush.
  const auto c = throttle.offer("s", "c", false, t0 + 60ms);
  EXPECT_FALSE(c.send_now);
  EXPECT_FALSE(c.flush_at);

  // At 99ms nothing is due, and `next` tells when to try again.
  auto early = throttle.take_due(t0 + 99ms);
  EXPECT_TRUE(early.events.empty());
  EXPECT_EQ(early.next, t0 + 100ms);
  auto due = throttle.take_due(t0 + 100ms);
  EXPECT_EQ(due.events, (std::map<std::string, std::string>{{"s", "c"}}));
  EXPECT_FALSE(due.next);
  // The flushed report counts as the last one sent.
  EXPECT_FALSE(throttle.offer("s", "d", false, t0 + 150ms).send_now);
  // 150ms is only 50ms after the flush at 100ms, so "d" waits. 200ms is a full interval after the
  // flush, so "e" goes.
  EXPECT_TRUE(throttle.offer("s", "e", false, t0 + 200ms).send_now);
}

TEST(ProgressThrottle, TheLastReportOfATransferGoesAtOnceAndDropsTheOlderOneThatWaits) {
  ProgressThrottle throttle(100ms);
  EXPECT_TRUE(throttle.offer("s", "a", false, t0).send_now);
  EXPECT_FALSE(throttle.offer("s", "b", false, t0 + 10ms).send_now);
  // A report marked as the last of its transfer goes out at once even 20ms after "a". It also
  // drops the held "b", so nothing is due later.
  EXPECT_TRUE(throttle.offer("s", "end", true, t0 + 20ms).send_now);
  EXPECT_TRUE(throttle.take_due(t0 + 1s).events.empty());
}

TEST(ProgressThrottle, OfManyTransfersEndingTogetherOneLastReportGoesAtOnceAndTheNewestOfTheRestFollows) {
  ProgressThrottle throttle(100ms);
  EXPECT_TRUE(throttle.offer("s", "end1", true, t0).send_now);
  // Only the first final report escapes the interval. Later ones within it are held and replace
  // each other, just as ordinary reports do.
  const auto second = throttle.offer("s", "end2", true, t0 + 1ms);
  EXPECT_FALSE(second.send_now);
  EXPECT_EQ(second.flush_at, t0 + 100ms);
  EXPECT_FALSE(throttle.offer("s", "end3", true, t0 + 2ms).send_now);
  EXPECT_EQ(throttle.take_due(t0 + 100ms).events, (std::map<std::string, std::string>{{"s", "end3"}}));
  // A transfer ending a whole interval after the last one that went at once goes at once again.
  EXPECT_TRUE(throttle.offer("s", "end4", true, t0 + 101ms).send_now);
}

TEST(ProgressThrottle, StreamsAreThrottledApart) {
  ProgressThrottle throttle(100ms);
  // Stream keys join the event name and the window label with a newline, and each key keeps its
  // own timing.
  EXPECT_TRUE(throttle.offer("download-progress\nmain", "a", false, t0).send_now);
  // The hash stream's first report goes out at once, even though the download stream sent 1ms
  // earlier.
  EXPECT_TRUE(throttle.offer("hash-progress\nmain", "h", false, t0 + 1ms).send_now);
  EXPECT_FALSE(throttle.offer("download-progress\nmain", "b", false, t0 + 2ms).send_now);
  EXPECT_FALSE(throttle.offer("hash-progress\nmain", "i", false, t0 + 50ms).send_now);
  auto first = throttle.take_due(t0 + 100ms);
  EXPECT_EQ(first.events, (std::map<std::string, std::string>{{"download-progress\nmain", "b"}}));
  // The hash report held at 50ms is due 100ms after that stream's last send at 1ms, which is
  // 101ms.
  EXPECT_EQ(first.next, t0 + 101ms);
  EXPECT_EQ(throttle.take_due(t0 + 101ms).events, (std::map<std::string, std::string>{{"hash-progress\nmain", "i"}}));
}

}  // namespace
}  // namespace updater
