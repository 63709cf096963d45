// On Linux the reason on standard error is the whole report: the package depends on WebKitGTK, and a
// desktop without a display cannot show a dialog either.
#include "platform/window_shell.h"

namespace updater::platform {

void show_window_failure(const std::string&) {}

}  // namespace updater::platform
