/*
 * Reports the free space where a path lives, and whether a failure meant a full disk or an
 * exhausted quota, judged from errno or from an error_code.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/os_error.h"

namespace updater::platform {

bool free_space(const std::filesystem::path& path, std::uint64_t& bytes, std::string& error) {
  // An empty path means the current folder; a path not yet made is measured at its nearest
  // existing ancestor, and an error from exists counts as missing.
  std::filesystem::path at = path.empty() ? std::filesystem::path(".") : path;
  std::error_code ec;
  while (!std::filesystem::exists(at, ec) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
  struct statvfs info {};
  if (::statvfs(at.c_str(), &info) != 0) {
    error = last_os_error_text();
    return false;
  }
  // f_bavail leaves out the blocks kept for the superuser, which a launcher cannot use.
  bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  return true;
}

bool last_error_is_disk_full() {
  return errno == ENOSPC || errno == EDQUOT;
}

bool is_disk_full(const std::error_code& ec) {
  return ec.value() == ENOSPC || ec.value() == EDQUOT;
}

}  // namespace updater::platform
