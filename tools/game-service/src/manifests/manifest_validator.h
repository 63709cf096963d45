#pragma once
// Checks a game-files manifest before the service hands it to every launcher: launchers write each
// `path` inside the installation, so one path that leaves it would let a manifest write anywhere.
#include <string>
#include <string_view>

namespace game_service {

struct ManifestCheck {
  bool ok = false;
  std::string error;    // Portuguese text for the operator, when !ok
  std::string version;  // when ok
  size_t file_count = 0;
};

ManifestCheck validate_manifest(std::string_view text);

// True when `path` names a place inside the installation on Windows and on Linux: relative, no drive
// letter or UNC prefix, and no empty, "." or ".." component under either separator.
bool is_safe_relative_path(std::string_view path);

}  // namespace game_service
