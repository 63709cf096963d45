// Per-user folders of the launcher, named by its identifier.
#pragma once

#include <filesystem>

namespace updater::platform {

// The user's data folder for the launcher: on Windows the local application-data folder (%LOCALAPPDATA%)
// joined with the identifier; on Linux $XDG_DATA_HOME (or ~/.local/share) joined with it. Not created here.
std::filesystem::path user_data_dir();

// True when this user may create files in `folder` (the program's own folder, to tell a launcher copied
// into the game's folder from one installed by the system).
bool folder_is_writable(const std::filesystem::path& folder);

}  // namespace updater::platform
