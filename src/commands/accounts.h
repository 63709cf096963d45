// The game-account list in .appconfig/accounts.json.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

Outcome load_from_file(CommandContext& ctx);
Outcome save_to_file(CommandContext& ctx);
Outcome update_accounts(CommandContext& ctx);

}  // namespace updater::commands
