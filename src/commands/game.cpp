#include "commands/game.h"

namespace updater::commands {

Outcome play_game(CommandContext&) { return Outcome::error("play_game is not available yet"); }
Outcome execute_game(CommandContext&) { return Outcome::error("execute_game is not available yet"); }
Outcome check_game_process(CommandContext&) { return Outcome::error("check_game_process is not available yet"); }
Outcome get_process_path(CommandContext&) { return Outcome::error("get_process_path is not available yet"); }

}  // namespace updater::commands
