// Starting and watching the game client.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

Outcome play_game(CommandContext& ctx);
Outcome execute_game(CommandContext& ctx);
Outcome check_game_process(CommandContext& ctx);
Outcome get_process_path(CommandContext& ctx);

}  // namespace updater::commands
