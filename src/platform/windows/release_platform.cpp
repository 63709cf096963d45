/*
 * Fixed release target and architecture names for the Windows build.
 */
#include "platform/release_platform.h"

namespace updater::platform {

const char* const kReleaseTarget = "windows";
const char* const kReleaseArch = "x86_64";

}  // namespace updater::platform
