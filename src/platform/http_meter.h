// The shared limits of the game downloads: one total rate for all of them together (a token bucket
// every metered transfer draws from, whatever the number of connections) and a pause that stops them.
// Both HTTP clients consult it for requests with HttpRequest::metered set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace updater::platform {

class HttpMeter {
 public:
  using Clock = std::chrono::steady_clock;

  static HttpMeter& shared();

  // Bytes per second for all metered transfers together; 0 = no limit.
  void set_rate(std::uint64_t bytes_per_second);
  std::uint64_t rate() const;

  // Paused: metered transfers under way stop (their callers see HttpStreamResult::paused) and
  // wait_unpaused blocks until resumed. It answers false instead once the waits are given up (the
  // process is ending): a paused transfer then ends with what it received kept for the next start.
  void set_paused(bool paused);
  bool paused() const;
  bool wait_unpaused();
  // From now on nobody waits for a resume: waiters wake and wait_unpaused answers false while paused.
  void give_up_waits();

  // Whether a piece of `bytes` may be taken in now; when it may, it is counted. Pieces are let in while
  // the bucket holds anything, so one may leave it in debt that later pieces wait out: the long-run rate
  // is exact whatever the size of the pieces.
  bool admit(std::size_t bytes, Clock::time_point now = Clock::now());
  // How long until admit can let a piece in (zero when it can now).
  Clock::duration wait(Clock::time_point now = Clock::now());

  // Called (outside the lock) after every change of rate or pause, e.g. to wake a transfer loop.
  void on_change(std::function<void()> listener);

 private:
  void refill_locked(Clock::time_point now);
  void changed();

  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  std::uint64_t rate_ = 0;
  bool paused_ = false;
  bool given_up_ = false;
  double tokens_ = 0;
  Clock::time_point last_{};
  std::function<void()> listener_;
};

}  // namespace updater::platform
