// Creating a file that must not exist yet (key files): an existing file is never replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater::platform {

// Creates `path` with `content`. `owner_only` keeps others from reading it (mode 0600 on Linux; on
// Windows the user profile's folders already restrict access, so it changes nothing there). Fails with
// the system error text when the file exists or cannot be written; a half-written file is removed.
bool write_new_file(const std::filesystem::path& path, std::string_view content, bool owner_only, std::string& error);

}  // namespace updater::platform
