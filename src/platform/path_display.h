// Paths as text for the UI and the log: every part that is not valid UTF-8 becomes U+FFFD.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater::platform {

// Valid UTF-8 is kept; each maximal invalid subsequence becomes one replacement character.
std::string lossy_utf8(std::string_view bytes);

std::string path_display_text(const std::filesystem::path& p);

// The path named by UTF-8 text (a page's argument, an environment value). Linux paths are the bytes
// themselves; Windows paths are the UTF-16 form of the text.
std::filesystem::path path_from_utf8(std::string_view text);

// The text that path_from_utf8 turns back into `p`, for handing a path to another program. Linux paths
// are their bytes, unchanged; Windows paths their UTF-8 form (an unpaired surrogate, which UTF-8 cannot
// carry, becomes U+FFFD).
std::string path_to_utf8(const std::filesystem::path& p);

}  // namespace updater::platform
