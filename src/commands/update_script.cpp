#include "commands/update_script.h"

namespace updater::commands {

Outcome create_update_flag(CommandContext&) { return Outcome::error("create_update_flag is not available yet"); }
Outcome create_update_script(CommandContext&) { return Outcome::error("create_update_script is not available yet"); }
Outcome start_update(CommandContext&) { return Outcome::error("start_update is not available yet"); }

}  // namespace updater::commands
