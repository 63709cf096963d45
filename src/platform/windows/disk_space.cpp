/*
 * Free-space queries and disk-full checks on Windows. free_space climbs from a path that does not
 * exist yet to its nearest existing ancestor before asking, so a target C:\game\new\file with only
 * C:\game present is measured at C:\game; an empty path means the current folder.
 */
#include "platform/disk_space.h"

#include <windows.h>

#include <cerrno>

#include "platform/os_error.h"

namespace updater::platform {

bool free_space(const std::filesystem::path& path, std::uint64_t& bytes, std::string& error) {
  std::filesystem::path at = path.empty() ? std::filesystem::path(".") : path;
  std::error_code ec;
  while (!std::filesystem::exists(at, ec) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
  // The caller's quota counts, as it does for the bytes a launcher can really write.
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(at.wstring().c_str(), &available, nullptr, nullptr)) {
    error = last_os_error_text();
    return false;
  }
  bytes = available.QuadPart;
  return true;
}

bool last_error_is_disk_full() {
  const DWORD e = ::GetLastError();
  return e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL || errno == ENOSPC;
}

bool is_disk_full(const std::error_code& ec) {
  // Errors from std::filesystem or errno use the generic category; any other category is read as a
  // Windows system code.
  if (ec.category() == std::generic_category()) return ec.value() == ENOSPC;
  return ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL;
}

}  // namespace updater::platform
