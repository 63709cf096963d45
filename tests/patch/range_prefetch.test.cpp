// Ranges fetched a few at once ahead of their reader: the reader gets every range's bytes in order
// whatever order they arrive in, no more than the allowed number run at once nor hold more than their
// share, a failed range fails only when it is reached, and a reader that stops ends the rest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "patch/applying/range_prefetch.h"

namespace updater::patch {
namespace {

using namespace std::chrono_literals;

std::uint8_t byte_at(std::uint64_t offset) { return static_cast<std::uint8_t>(offset * 7 + (offset >> 9)); }

// Sends [offset, offset + length) in pieces of `piece` bytes.
bool send(std::uint64_t offset, std::uint64_t length, std::size_t piece, const RangeSink& sink) {
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t at = offset; at < offset + length; at += piece) {
    bytes.clear();
    for (std::uint64_t i = at; i < std::min(offset + length, at + piece); ++i) bytes.push_back(byte_at(i));
    if (!sink(bytes)) return false;
  }
  return true;
}

TEST(RangePrefetch, ReadsEveryRangeInOrderWithAFewUnderWayAndTheirBytesBounded) {
  std::vector<ByteRange> ranges;
  for (std::uint64_t i = 0, at = 0; i < 12; ++i) {
    ranges.push_back({at, 1000 + 3000 * (i % 4)});
    at += ranges.back().length + 500;
  }
  constexpr unsigned kAtOnce = 3;
  constexpr std::size_t kHeld = 2048;
  constexpr std::size_t kPiece = 512;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<bool> second_started{false};
  std::mutex mutex;
  std::vector<std::uint64_t> sent(ranges.size()), taken(ranges.size());
  std::uint64_t most_ahead = 0;
  const RangeFetch fetch = [&](std::uint64_t offset, std::uint64_t length, const RangeSink& sink, std::string&) {
    const int now = ++running;
    for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
    }
    if (offset == ranges[1].offset) second_started = true;
    // The first range waits for the second to be under way: they run side by side.
    if (offset == 0) {
      for (int i = 0; i < 500 && !second_started; ++i) std::this_thread::sleep_for(2ms);
    }
    std::size_t k = 0;
    while (ranges[k].offset != offset) ++k;
    const bool ok = send(offset, length, kPiece, [&](std::span<const std::uint8_t> piece) {
      if (!sink(piece)) return false;
      std::lock_guard lock(mutex);
      sent[k] += piece.size();
      most_ahead = std::max(most_ahead, sent[k] - taken[k]);
      return true;
    });
    --running;
    return ok;
  };
  RangePrefetch prefetch(ranges, fetch, kAtOnce, kHeld);
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(prefetch.take(k, [&](std::span<const std::uint8_t> piece) {
      got.insert(got.end(), piece.begin(), piece.end());
      std::lock_guard lock(mutex);
      taken[k] += piece.size();
      return true;
    }, error)) << error;
    // A slow reader: the ranges ahead fill up to their share and wait.
    std::this_thread::sleep_for(3ms);
    ASSERT_EQ(got.size(), ranges[k].length);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], byte_at(ranges[k].offset + i)) << k << " " << i;
  }
  EXPECT_TRUE(second_started);
  EXPECT_GE(most.load(), 2);
  EXPECT_LE(most.load(), static_cast<int>(kAtOnce));
  EXPECT_LE(most_ahead, kHeld + kPiece);
}

TEST(RangePrefetch, AFailedRangeFailsWhereItIsReachedAndAStoppedReaderEndsTheRest) {
  const std::vector<ByteRange> ranges = {{0, 4000}, {5000, 4000}, {10000, 4000}, {15000, 1u << 20}, {2u << 20, 1u << 20}};
  std::atomic<int> large_done{0};
  const RangeFetch fetch = [&](std::uint64_t offset, std::uint64_t length, const RangeSink& sink, std::string& error) {
    if (offset == 10000) {
      error = "o servidor não respondeu o intervalo pedido";
      return false;
    }
    if (!send(offset, length, 1024, sink)) {
      error = "interrompido";
      return false;
    }
    if (length > 4096) ++large_done;
    return true;
  };
  {
    RangePrefetch prefetch(ranges, fetch, 4, 4096);
    const auto keep = [](std::span<const std::uint8_t>) { return true; };
    std::string error;
    EXPECT_TRUE(prefetch.take(0, keep, error));
    EXPECT_TRUE(prefetch.take(1, keep, error));
    EXPECT_FALSE(prefetch.take(2, keep, error));
    EXPECT_EQ(error, "o servidor não respondeu o intervalo pedido");
  }
  {
    RangePrefetch prefetch(ranges, fetch, 4, 4096);
    std::string error;
    EXPECT_FALSE(prefetch.take(0, [](std::span<const std::uint8_t>) { return false; }, error));
    EXPECT_EQ(error, "");
  }
  // The large ranges, never read, were ended when their readers were gone, not fetched to their ends.
  EXPECT_EQ(large_done.load(), 0);
}

}  // namespace
}  // namespace updater::patch
