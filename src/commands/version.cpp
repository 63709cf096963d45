#include "commands/version.h"

namespace updater::commands {

Outcome get_project_dir(CommandContext&) { return Outcome::error("get_project_dir is not available yet"); }
Outcome get_version_path(CommandContext&) { return Outcome::error("get_version_path is not available yet"); }
Outcome ensure_version_dir(CommandContext&) { return Outcome::error("ensure_version_dir is not available yet"); }
Outcome read_version_file(CommandContext&) { return Outcome::error("read_version_file is not available yet"); }

}  // namespace updater::commands
