#include "host/host_listeners.h"

namespace updater {

void register_host_listeners(EventHub& events) {
  (void)events;
}

}  // namespace updater
