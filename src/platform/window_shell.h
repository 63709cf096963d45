// The window shell: one native window with an embedded web view that shows the UI from the assets in
// the executable, injects the page script, hands the page's messages to the bridge and evaluates the
// bridge's replies and events in the page. WebKitGTK on Linux; a WebView2 backend takes its place on
// Windows behind the same interface.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "assets/asset_store.h"
#include "bridge/sink.h"

namespace updater::platform {

struct WindowConfig {
  std::string label;  // "main"
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  bool resizable = true;
  std::string scheme;     // the private URL scheme the assets are served from ("app")
  std::string start_url;  // "app://localhost/"
  const assets::AssetStore* assets = nullptr;
  std::string page_script;                         // run at document start in the top frame
  std::function<bool(std::string_view)> may_use_bridge;  // page address -> may its messages reach the bridge
  std::filesystem::path profile_dir;               // the web view's persistent storage (local storage)
  bool allow_automation = false;                   // WebDriver may drive the window (test builds only)
  bool report_first_paint = false;                 // prints "first-paint" on standard output (benchmarks)
};

class WindowShell {
 public:
  using MessageHandler = std::function<void(std::string_view text, const std::string& window_label)>;

  virtual ~WindowShell() = default;

  // The sink that delivers settlements and events to the page. Safe from any thread; delivery happens on
  // the main thread in call order.
  virtual BridgeSink& sink() = 0;

  // Receives each message of an allowed page on the main thread, in arrival order.
  virtual void set_message_handler(MessageHandler handler) = 0;

  // Registers a handler for the close request of the window `label`; the window's own closing is
  // cancelled. Main thread.
  virtual void on_close_requested(const std::string& label, std::function<void()> handler) = 0;

  // Runs the event loop. `setup` runs once on the main thread after the loop has started and the window
  // exists, before the page loads (so before its first message). Returns when the loop ends.
  virtual void run(std::function<void()> setup) = 0;
};

// Builds the window; nothing, with the reason in `error`, when that is impossible (no display, no web view).
std::unique_ptr<WindowShell> create_window_shell(const WindowConfig& config, std::string& error);

// Tells the player that the window could not be opened, and why: a message box on Windows, whose
// launcher has no console (test builds skip it when UPDATER_NO_DIALOGS=1); nothing more than the line on
// standard error on Linux. Returns when the player has closed it.
void show_window_failure(const std::string& reason);

}  // namespace updater::platform
