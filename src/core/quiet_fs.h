// File checks whose failures mean "no": the self-replacement steps ask whether a file is there and
// clean up leftovers without caring why a removal failed.
#pragma once

#include <filesystem>
#include <system_error>

namespace updater {

// True when anything (even a dangling link) stands at `p`.
inline bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

inline void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace updater
