#include "platform/file_append.h"

#include <windows.h>

namespace updater::platform {

bool append_whole(const std::filesystem::path& path, std::string_view data) {
  // FILE_APPEND_DATA alone puts every write at the end of the file atomically, as O_APPEND does.
  const HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != 0;
  ::CloseHandle(h);
  return ok && written == data.size();
}

}  // namespace updater::platform
