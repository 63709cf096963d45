/*
 * Decides per stream whether a progress event goes now or waits, and later hands out the waiting
 * events whose interval has passed.
 */
#include "bridge/progress_throttle.h"

namespace updater {

ProgressThrottle::Offer ProgressThrottle::offer(const std::string& stream, const std::string& payload, bool last,
                                                Clock::time_point now) {
  Stream& s = streams_[stream];
  Offer out;
  const bool final_due = last && (!s.sent_final || now - s.last_final_sent >= interval_);
  if (final_due || !s.sent_any || now - s.last_sent >= interval_) {
    s.pending.reset();
    s.last_sent = now;
    s.sent_any = true;
    if (last) {
      s.last_final_sent = now;
      s.sent_final = true;
    }
    out.send_now = true;
    return out;
  }
  const bool waiting = s.pending.has_value();
  s.pending = payload;
  // A stream that already waits has its flush scheduled.
  if (!waiting) out.flush_at = s.last_sent + interval_;
  return out;
}

ProgressThrottle::Due ProgressThrottle::take_due(Clock::time_point now) {
  Due due;
  for (auto& [name, s] : streams_) {
    if (!s.pending) continue;
    const auto at = s.last_sent + interval_;
    if (at <= now) {
      due.events.emplace(name, std::move(*s.pending));
      s.pending.reset();
      // The interval counts from the flush, so the stream's next event waits a full interval.
      s.last_sent = now;
    } else if (!due.next || at < *due.next) {
      due.next = at;
    }
  }
  return due;
}

}  // namespace updater
