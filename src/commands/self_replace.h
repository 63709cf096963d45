// Replacing the launcher executable.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// Each of these commands takes the command context and answers with an Outcome, in the same way as
// the commands of update_script.cpp.
Outcome get_current_exe_path(CommandContext& ctx);
Outcome get_install_dir(CommandContext& ctx);
Outcome set_msi_install_dir(CommandContext& ctx);
Outcome get_updater_paths(CommandContext& ctx);
Outcome find_temp_exe(CommandContext& ctx);
Outcome move_new_exe(CommandContext& ctx);
Outcome replace_current_exe(CommandContext& ctx);
Outcome replace_executable(CommandContext& ctx);
Outcome replace_updater_executable(CommandContext& ctx);

}  // namespace updater::commands
