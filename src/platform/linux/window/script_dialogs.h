// The page's alert, confirm and prompt as the launcher's own dialogs: a GTK dialog over the window, with
// the window's title and Portuguese buttons ("OK", "Cancelar"), an entry for a prompt. WebKit's own
// dialogs would be titled with the page's address and speak English.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace updater::platform::gtk {

struct ScriptDialogs {
  std::string title;  // the window's
  // Test builds: each dialog shown is told on the diagnostic output as "dialog: {type, title, message,
  // default, buttons}" and each answer as "dialog answered: {type, button}", so the end-to-end suite,
  // which presses its keys through X11, can see what it shows. Empty otherwise.
  std::function<void(std::string_view)> report;
};

// `dialogs` must outlive the view.
void use_launcher_script_dialogs(GtkWindow* window, WebKitWebView* view, const ScriptDialogs& dialogs);

}  // namespace updater::platform::gtk
