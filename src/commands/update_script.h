// Update flag, update script and the hand-over to the sidecar.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

Outcome create_update_flag(CommandContext& ctx);
Outcome create_update_script(CommandContext& ctx);
Outcome start_update(CommandContext& ctx);

}  // namespace updater::commands
