#include "platform/path_display.h"

#include "platform/windows/wide_text.h"

namespace updater::platform {

// Windows paths are UTF-16; an unpaired surrogate becomes U+FFFD.
std::string path_display_text(const std::filesystem::path& p) {
  return windows::to_utf8(p.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(windows::to_wide(text));
}

std::string path_to_utf8(const std::filesystem::path& p) {
  return windows::to_utf8(p.native());
}

}  // namespace updater::platform
