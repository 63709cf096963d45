#include "commands/self_replace.h"

namespace updater::commands {

Outcome get_current_exe_path(CommandContext&) { return Outcome::error("get_current_exe_path is not available yet"); }
Outcome get_install_dir(CommandContext&) { return Outcome::error("get_install_dir is not available yet"); }
Outcome set_msi_install_dir(CommandContext&) { return Outcome::error("set_msi_install_dir is not available yet"); }
Outcome get_updater_paths(CommandContext&) { return Outcome::error("get_updater_paths is not available yet"); }
Outcome find_temp_exe(CommandContext&) { return Outcome::error("find_temp_exe is not available yet"); }
Outcome move_new_exe(CommandContext&) { return Outcome::error("move_new_exe is not available yet"); }
Outcome replace_current_exe(CommandContext&) { return Outcome::error("replace_current_exe is not available yet"); }
Outcome replace_executable(CommandContext&) { return Outcome::error("replace_executable is not available yet"); }
Outcome replace_updater_executable(CommandContext&) { return Outcome::error("replace_updater_executable is not available yet"); }

}  // namespace updater::commands
