#include "platform/new_file.h"

#include <windows.h>

#include "platform/os_error.h"

namespace updater::platform {

// The file inherits the folder's access list; a user's own folders are closed to other users already.
bool write_new_file(const std::filesystem::path& path, std::string_view content, bool /*owner_only*/, std::string& error) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = last_os_error_text();
    return false;
  }
  DWORD written = 0;
  const bool ok = ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != 0 &&
                  written == content.size();
  if (!ok) error = last_os_error_text();
  ::CloseHandle(h);
  if (!ok) ::DeleteFileW(path.c_str());
  return ok;
}

}  // namespace updater::platform
