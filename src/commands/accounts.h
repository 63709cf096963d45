// The game-account list in .appconfig/accounts.json.
#pragma once

#include <filesystem>

#include "bridge/command.h"

namespace updater::commands {

// The list's file under a project folder; the host's watch looks at it too.
std::filesystem::path accounts_file(const std::filesystem::path& project);

Outcome load_from_file(CommandContext& ctx);
Outcome save_to_file(CommandContext& ctx);
Outcome update_accounts(CommandContext& ctx);

}  // namespace updater::commands
