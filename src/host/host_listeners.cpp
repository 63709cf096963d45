/*
 * Hooks the update-check listener onto the event hub, aimed at the configured API base.
 */
#include "host/host_listeners.h"

#include "core/config.h"
#include "host/update_check.h"

namespace updater {

void register_host_listeners(EventHub& events) {
  update_check::register_listener(events, config::settings().api_base);
}

}  // namespace updater
