// Project folder and the version record.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

Outcome get_project_dir(CommandContext& ctx);
Outcome get_version_path(CommandContext& ctx);
Outcome ensure_version_dir(CommandContext& ctx);
Outcome read_version_file(CommandContext& ctx);

}  // namespace updater::commands
