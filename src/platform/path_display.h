// Paths as text for the UI and the log: every part that is not valid UTF-8 becomes U+FFFD.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater::platform {

// Valid UTF-8 is kept; each maximal invalid subsequence becomes one replacement character.
std::string lossy_utf8(std::string_view bytes);

std::string path_display_text(const std::filesystem::path& p);

}  // namespace updater::platform
