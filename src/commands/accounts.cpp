#include "commands/accounts.h"

namespace updater::commands {

Outcome load_from_file(CommandContext&) { return Outcome::error("load_from_file is not available yet"); }
Outcome save_to_file(CommandContext&) { return Outcome::error("save_to_file is not available yet"); }
Outcome update_accounts(CommandContext&) { return Outcome::error("update_accounts is not available yet"); }

}  // namespace updater::commands
