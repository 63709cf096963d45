#include "platform/single_instance.h"

namespace updater::platform {

// The desktops of Linux have no common way to raise another program's window; a second start opens a
// second window, as it always has there.
bool another_launcher_runs() {
  return false;
}

}  // namespace updater::platform
