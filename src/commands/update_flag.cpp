/*
 * Writes the update flag file `.update_pending` in the given project folder, holding only the
 * version text, through the shared whole-file writer.
 */
#include "commands/update_flag.h"

#include "commands/file_steps.h"

namespace updater::commands {

bool write_update_flag(const std::filesystem::path& project_dir, std::string_view version, std::string& error) {
  return write_whole_file(project_dir / ".update_pending", version, error);
}

}  // namespace updater::commands
