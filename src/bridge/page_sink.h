// The bridge sink of a window's web view: turns settlements and events into script calls of the page's
// `__HOST__` and queues them, in the order they were handed over, for the window's thread to evaluate.
// Each window system supplies the wake-ups of its own event loop (GLib on Linux, window messages on
// Windows); what is evaluated, and in which order, is the same on both.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/progress_throttle.h"
#include "bridge/sink.h"

namespace updater {

class PageSink : public BridgeSink {
 public:
  void settle(std::uint32_t fn_id, std::string json_value) override;
  void emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) override;
  void emit_progress(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json,
                     bool last, const std::string& transfer = {}) override;
  void add_listener(const std::string& event, std::uint64_t id, const std::optional<std::string>& window_label,
                    std::uint32_t handler) override;
  void remove_listener(const std::string& event, std::uint64_t id) override;

 protected:
  // Window thread, after wake(): every script waiting, as one script to evaluate (empty when none). Each
  // piece of a batch runs in its own try, so a failing one does not keep the ones after it from running,
  // as separate evaluations would not.
  std::string take_script();

  // Window thread, when a delay asked for by schedule_flush has passed: the throttle's waiting progress
  // events whose interval has passed go into the queue behind what is there.
  void flush_progress();

  // Any thread, with the sink's lock held: the window thread should call take_script soon. Called once
  // per batch.
  virtual void wake() = 0;
  // Any thread, with the lock held: the window thread should call flush_progress after `delay`.
  virtual void schedule_flush(std::chrono::milliseconds delay) = 0;

 private:
  // Any thread. Scripts queue up here and one wake-up of the window thread evaluates all that are
  // waiting as one script, so order holds across threads and a burst costs one wake-up and one message
  // to the web view.
  void post(std::string script);
  void post_locked(std::string script);
  void schedule_flush_locked(ProgressThrottle::Clock::time_point at);

  std::mutex mutex_;
  std::vector<std::string> queue_;
  bool scheduled_ = false;
  ProgressThrottle progress_;
  bool flush_scheduled_ = false;
};

}  // namespace updater
