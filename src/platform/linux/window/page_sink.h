// The bridge sink of the WebKitGTK window: the shared page sink, woken on the GTK main thread by idle
// and timeout sources, evaluating its scripts in the web view.
#pragma once

#include <webkit2/webkit2.h>

#include "bridge/page_sink.h"

namespace updater::platform::gtk {

class PageSink final : public updater::PageSink {
 public:
  explicit PageSink(WebKitWebView* view) : view_(view) {}

 private:
  void wake() override;
  void schedule_flush(std::chrono::milliseconds delay) override;
  static gboolean drain(gpointer self);
  static gboolean flush(gpointer self);

  WebKitWebView* view_;
};

}  // namespace updater::platform::gtk
