// Thinning of progress events on their way to a page: a page repaints about ten times a second, and
// a hundred downloads or hashing jobs at once would otherwise send it hundreds of events a second, each
// one a script evaluation, a round of listeners and a render.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace updater {

// Per stream (an event name for one window): at most one event per interval goes through at once; a
// later one within the interval waits as the stream's pending event, replaced by any newer one, until
// the interval has passed. The last event of a transfer goes through at once and drops the pending one,
// which it supersedes, so a page never sees an older figure after a transfer's end; but of many
// transfers ending close together (a hundred downloads at once) only one last event per interval goes
// at once, and the others wait as any event does: the newest of them still arrives.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressThrottle(Clock::duration interval = std::chrono::milliseconds(100)) : interval_(interval) {}

  struct Offer {
    bool send_now = false;
    // When set, `take_due` should be called at that time to send the pending event.
    std::optional<Clock::time_point> flush_at;
  };

  // `payload` is what the caller sends now, or what waits for it otherwise.
  Offer offer(const std::string& stream, const std::string& payload, bool last, Clock::time_point now);

  // Pending events whose interval has passed, as (stream, payload), taken out of the throttle; and the
  // next time one will be due, if any is still waiting.
  struct Due {
    std::map<std::string, std::string> events;
    std::optional<Clock::time_point> next;
  };
  Due take_due(Clock::time_point now);

  // Drops a stream with its pending event.
  void forget(const std::string& stream) { streams_.erase(stream); }

 private:
  struct Stream {
    Clock::time_point last_sent{};
    bool sent_any = false;
    Clock::time_point last_final_sent{};
    bool sent_final = false;
    std::optional<std::string> pending;
  };

  Clock::duration interval_;
  std::map<std::string, Stream> streams_;
};

}  // namespace updater
