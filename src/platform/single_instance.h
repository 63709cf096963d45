// One launcher per installation: a second start of the same installation's launcher (a double click on
// the shortcut while the window is behind others) would run a second host over the same game files.
#pragma once

namespace updater::platform {

// Claims the installation (the folder of the running executable) for this process, for its whole life.
// False when it is ours; true when another launcher of that installation already runs, in which case
// its window has been brought to the front and this process should end.
bool another_launcher_runs();

}  // namespace updater::platform
