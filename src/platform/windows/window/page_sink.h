// The bridge sink of the WebView2 window: the shared page sink, woken by messages posted to the window
// (PostMessageW is safe from any thread), so that every WebView2 call happens on the window's thread.
#pragma once

#include <windows.h>

#include "bridge/page_sink.h"

namespace updater::platform::windows {

inline constexpr UINT kDrainMessage = WM_APP;       // take and run the waiting scripts
inline constexpr UINT kFlushMessage = WM_APP + 1;   // wParam: milliseconds until the progress flush
inline constexpr UINT_PTR kFlushTimer = 1;

class WindowSink final : public updater::PageSink {
 public:
  explicit WindowSink(HWND window) : window_(window) {}

  using updater::PageSink::flush_progress;
  using updater::PageSink::take_script;

 private:
  void wake() override { ::PostMessageW(window_, kDrainMessage, 0, 0); }
  void schedule_flush(std::chrono::milliseconds delay) override {
    ::PostMessageW(window_, kFlushMessage, static_cast<WPARAM>(delay.count()), 0);
  }

  HWND window_;
};

}  // namespace updater::platform::windows
