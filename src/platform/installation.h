// The installation beside the running launcher: one signed release updates every program of it.
#pragma once

namespace updater::platform {

// Brings the programs the launcher carries inside itself (on Windows the sidecar and the web view's
// loader) up to this launcher where the files beside it differ, and the installation's entry among the
// system's installed programs to this launcher's version. Failures are logged and start-up goes on: the
// launcher runs with what is there.
void tend_installation();

}  // namespace updater::platform
