// The update flag file `.update_pending`: its presence makes the next start swap in `updater.new.exe`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater::commands {

// Writes `version` (no line end) to `.update_pending` in `project_dir`, creating or replacing it; fails
// with the system error text.
bool write_update_flag(const std::filesystem::path& project_dir, std::string_view version, std::string& error);

}  // namespace updater::commands
