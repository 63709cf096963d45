#include "platform/path_display.h"

namespace updater::platform {

// Linux paths are bytes; their text is those bytes read as UTF-8.
std::string path_display_text(const std::filesystem::path& p) {
  return lossy_utf8(p.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string path_to_utf8(const std::filesystem::path& p) {
  return p.native();
}

}  // namespace updater::platform
