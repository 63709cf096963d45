// The UI's lines in the host log.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

Outcome log_message(CommandContext& ctx);
Outcome log_messages(CommandContext& ctx);

}  // namespace updater::commands
