// A plan's ranges fetched a few at a time, ahead of the one reader that takes their bytes in order: on a
// line with latency, one request after another leaves it idle between answers, and the local copies
// between fetches wait for nothing. At most `in_flight` ranges are under way, none further ahead of the
// reader than that, and each holds at most `held_bytes` the reader has not taken (a full one waits, and
// the connection with it), so memory stays bounded whatever the ranges' sizes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "patch/applying/patch_writer.h"

namespace updater::patch {

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

class RangePrefetch {
 public:
  static constexpr unsigned kInFlight = 4;
  static constexpr std::size_t kHeldBytes = 8u << 20;

  // `fetch` is called from the prefetch's own threads, several at once.
  RangePrefetch(std::vector<ByteRange> ranges, RangeFetch fetch, unsigned in_flight = kInFlight, std::size_t held_bytes = kHeldBytes);
  // Ends what is under way (its sinks refuse further bytes) and waits for it.
  ~RangePrefetch();
  RangePrefetch(const RangePrefetch&) = delete;
  RangePrefetch& operator=(const RangePrefetch&) = delete;

  // Hands range `i`'s bytes to `sink` in order, as they arrive; ranges are taken in order, each once.
  // False when the fetch failed (its error text) or the sink refused (error left empty).
  bool take(std::size_t i, const RangeSink& sink, std::string& error);

 private:
  struct Slot {
    std::deque<std::vector<std::uint8_t>> pieces;
    std::size_t held = 0;
    bool done = false;
    bool ok = false;
    std::string error;
  };

  void run();

  const std::vector<ByteRange> ranges_;
  const RangeFetch fetch_;
  const unsigned in_flight_;
  const std::size_t held_bytes_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next range to start
  std::size_t reading_ = 0;  // the range the reader is on
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace updater::patch
