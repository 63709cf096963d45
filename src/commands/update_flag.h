// The update flag file `.update_pending`: its presence makes the next start swap in `updater.new.exe`.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace updater::commands {

// Writes `version` (no line end) to `.update_pending` in `project_dir`, creating or replacing it.
bool write_update_flag(const std::filesystem::path& project_dir, std::string_view version, std::error_code& ec);

}  // namespace updater::commands
