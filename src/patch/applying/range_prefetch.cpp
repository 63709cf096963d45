/*
 * Worker threads claim ranges in order and stream each one's bytes into its own slot, while take()
 * drains the slots one after another on the caller's thread. One mutex and one condition variable
 * carry every change between the two sides, and each waiter rechecks its own condition after any
 * notify.
 */
#include "patch/applying/range_prefetch.h"

#include <algorithm>

namespace updater::patch {

RangePrefetch::RangePrefetch(std::vector<ByteRange> ranges, RangeFetch fetch, unsigned in_flight, std::size_t held_bytes)
    : ranges_(std::move(ranges)),
      fetch_(std::move(fetch)),
      in_flight_(std::max(in_flight, 1u)),
      held_bytes_(std::max<std::size_t>(held_bytes, 1)),
      slots_(ranges_.size()) {
  // There are no more threads than ranges, so with no ranges none start and the destructor joins
  // nothing.
  const auto threads = std::min<std::size_t>(in_flight_, ranges_.size());
  for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
}

RangePrefetch::~RangePrefetch() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_) t.join();
}

void RangePrefetch::run() {
  for (;;) {
    std::size_t i = 0;
    {
      std::unique_lock lock(mutex_);
      // A range starts only within in_flight_ of the reader: with in_flight_ 4 and the reader on
      // range 2, ranges up to 5 may start.
      changed_.wait(lock, [&] { return stopped_ || next_ >= ranges_.size() || next_ < reading_ + in_flight_; });
      if (stopped_ || next_ >= ranges_.size()) return;
      i = next_++;
    }
    Slot& slot = slots_[i];
    std::string error;
    const bool ok = fetch_(ranges_[i].offset, ranges_[i].length, [&](std::span<const std::uint8_t> piece) {
      std::unique_lock lock(mutex_);
      // A full slot blocks this fetch's thread, and its connection with it, until take() drains
      // the slot; once stopped, the sink refuses further bytes.
      changed_.wait(lock, [&] { return stopped_ || slot.held < held_bytes_; });
      if (stopped_) return false;
      slot.pieces.emplace_back(piece.begin(), piece.end());
      slot.held += piece.size();
      changed_.notify_all();
      return true;
    }, error);
    {
      std::lock_guard lock(mutex_);
      slot.done = true;
      slot.ok = ok;
      slot.error = std::move(error);
    }
    changed_.notify_all();
  }
}

bool RangePrefetch::take(std::size_t i, const RangeSink& sink, std::string& error) {
  Slot& slot = slots_[i];
  {
    std::lock_guard lock(mutex_);
    // Moving reading_ forward may let a waiting worker start a further range, hence the notify
    // that follows.
    reading_ = i;
  }
  changed_.notify_all();
  for (;;) {
    std::vector<std::uint8_t> piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !slot.pieces.empty() || slot.done; });
      if (slot.pieces.empty()) {
        if (!slot.ok) error = slot.error;
        return slot.ok;
      }
      piece = std::move(slot.pieces.front());
      slot.pieces.pop_front();
      slot.held -= piece.size();
    }
    changed_.notify_all();
    if (!sink(piece)) return false;
  }
}

}  // namespace updater::patch
