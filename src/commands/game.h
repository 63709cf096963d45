// Starting and watching the game client.
#pragma once

#include <string_view>

#include "bridge/command.h"

namespace updater::commands {

// The process-name rule: the image name contains "elementclient_64", letter case counting.
bool is_game_image(std::string_view image_name);

Outcome play_game(CommandContext& ctx);
Outcome execute_game(CommandContext& ctx);
Outcome check_game_process(CommandContext& ctx);
Outcome get_process_path(CommandContext& ctx);

}  // namespace updater::commands
