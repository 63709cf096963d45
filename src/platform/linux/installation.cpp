#include "platform/installation.h"

namespace updater::platform {

// Linux installations come as packages whose manager replaces every file of a version together.
void tend_installation() {}

}  // namespace updater::platform
