// The bridge sink of the WebKitGTK window: turns settlements and events into script calls of the page's
// `__HOST__` and evaluates them on the GTK main thread, in the order they were handed over.
#pragma once

#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

#include "bridge/progress_throttle.h"
#include "bridge/sink.h"

namespace updater::platform::gtk {

class PageSink : public BridgeSink {
 public:
  explicit PageSink(WebKitWebView* view) : view_(view) {}

  void settle(std::uint32_t fn_id, std::string json_value) override;
  void emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) override;
  void emit_progress(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json,
                     bool last) override;
  void add_listener(const std::string& event, std::uint64_t id, const std::optional<std::string>& window_label,
                    std::uint32_t handler) override;
  void remove_listener(const std::string& event, std::uint64_t id) override;

 private:
  // Any thread. Scripts queue up here and one idle callback on the main thread evaluates all that are
  // waiting as one script, so order holds across threads and a burst costs one wake-up and one message
  // to the web process.
  void post(std::string script);
  void post_locked(std::string script);
  static gboolean drain(gpointer self);
  static gboolean flush_progress(gpointer self);
  void schedule_flush_locked(ProgressThrottle::Clock::time_point at);

  WebKitWebView* view_;
  std::mutex mutex_;
  std::vector<std::string> queue_;
  bool scheduled_ = false;
  ProgressThrottle progress_;
  bool flush_scheduled_ = false;
};

}  // namespace updater::platform::gtk
