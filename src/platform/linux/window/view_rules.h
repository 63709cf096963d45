// What the web view of the launcher's window does not do that a browser would: the window shows the UI
// and only the UI. No WebKit menu outside text fields (which keep cut, copy and paste), no reload, zoom
// or history keys and buttons, no drop of files or addresses, and a main frame that shows only the UI's
// origin: other web addresses open in the user's default browser, anything else nowhere.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace updater::platform::gtk {

struct ViewRules {
  std::string ui_origin;                            // the UI's origin, or any address of it
  std::function<void(std::string_view)> diagnostic;  // the host's diagnostic output
};

// Connects the rules to the window and its view; `rules` must outlive both.
void apply_view_rules(GtkWindow* window, WebKitWebView* view, const ViewRules& rules);

// Asks the user's default browser to show an http(s) address; a failure goes to `diagnostic`.
void open_in_default_browser(GtkWindow* window, const char* uri, const std::function<void(std::string_view)>& diagnostic);

}  // namespace updater::platform::gtk
