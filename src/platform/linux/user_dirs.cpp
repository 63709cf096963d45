/*
 * Resolves the per-user data directory from XDG_DATA_HOME, HOME or the password database, and
 * tests whether a folder is writable.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/config.h"

namespace updater::platform {

std::filesystem::path user_data_dir() {
  std::filesystem::path base;
  // A relative XDG_DATA_HOME is ignored; an empty or unset HOME falls back to the password entry,
  // then to /tmp.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / config::kIdentifier;
}

bool folder_is_writable(const std::filesystem::path& folder) {
  return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace updater::platform
