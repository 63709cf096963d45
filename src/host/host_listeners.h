// The host's own listeners for application-wide events that the UI emits (the launcher update check).
#pragma once

#include "bridge/events.h"

namespace updater {

void register_host_listeners(EventHub& events);

}  // namespace updater
