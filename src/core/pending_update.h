// Start-up step that swaps in a launcher executable prepared by an earlier run.
#pragma once

#include <filesystem>

namespace updater {

// Applies `updater.new.exe` of `project_dir` when the `.update_pending` flag exists there; logs each
// step and always consumes the flag.
void apply_pending_update(const std::filesystem::path& project_dir);

// The same for the current working directory; skipped silently when it cannot be determined.
void apply_pending_update();

}  // namespace updater
