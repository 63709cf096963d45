// The room left on the disk of the game folder.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {path} -> bytes this user may still write on the disk holding `path` (a path not made yet is measured
// at its nearest existing folder). Fails with the system error text.
Outcome get_free_space(CommandContext& ctx);

}  // namespace updater::commands
