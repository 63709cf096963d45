// Per-user folders of the launcher, named by its identifier.
#pragma once

#include <filesystem>

namespace updater::platform {

// The user's data folder for the launcher: on Windows the roaming application-data folder joined with
// the identifier; on Linux $XDG_DATA_HOME (or ~/.local/share) joined with it. Not created here.
std::filesystem::path user_data_dir();

}  // namespace updater::platform
