// The page half of the bridge as the host injects it, and which pages may talk to the bridge at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace updater {

// Name of the page's message channel to the host on WebKitGTK (window.webkit.messageHandlers.<name>);
// WebView2 has one channel, window.chrome.webview.
inline constexpr const char* kPageMessageHandler = "host";

// The script injected at document start, with the invoke key of this run, the page's own window label
// and the settings the UI reads from `__HOST__.config`.
std::string build_page_script(const std::string& invoke_key, const std::string& window_label);

// Origins ("scheme://host[:port]") whose pages may use the bridge: the UI's own, the main API host and
// the main file host.
std::vector<std::string> bridge_origins();

// True when the page at `url` belongs to one of bridge_origins().
bool page_may_use_bridge(std::string_view url);

}  // namespace updater
