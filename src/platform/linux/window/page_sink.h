// The bridge sink of the WebKitGTK window: turns settlements and events into script calls of the page's
// `__HOST__` and evaluates them on the GTK main thread, in the order they were handed over.
#pragma once

#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

#include "bridge/sink.h"

namespace updater::platform::gtk {

class PageSink : public BridgeSink {
 public:
  explicit PageSink(WebKitWebView* view) : view_(view) {}

  void settle(std::uint32_t fn_id, std::string json_value) override;
  void emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) override;
  void add_listener(const std::string& event, std::uint64_t id, const std::optional<std::string>& window_label,
                    std::uint32_t handler) override;
  void remove_listener(const std::string& event, std::uint64_t id) override;

 private:
  // Any thread. Scripts queue up here and one idle callback on the main thread evaluates all that are
  // waiting, so order holds across threads and a burst costs one wake-up.
  void post(std::string script);
  static gboolean drain(gpointer self);

  WebKitWebView* view_;
  std::mutex mutex_;
  std::vector<std::string> queue_;
  bool scheduled_ = false;
};

}  // namespace updater::platform::gtk
