#include "platform/user_dirs.h"

#include <windows.h>
#include <shlobj.h>

#include "core/config.h"

namespace updater::platform {

std::filesystem::path user_data_dir() {
  std::filesystem::path base;
  // The local folder, not the roaming one: the web view's caches and a game of gigabytes (the per-user
  // project folder) belong to this machine, not to a profile copied at every sign-in.
  wchar_t* local = nullptr;
  if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local) == S_OK) base = local;
  ::CoTaskMemFree(local);
  if (base.empty()) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    base = std::filesystem::path(std::wstring(temp, n));
  }
  return base / config::kIdentifier;
}

// Access rights on Windows are ACLs that a mode check cannot read: the honest answer is to try. A
// neighbour file is created and removed at once (FILE_FLAG_DELETE_ON_CLOSE), so nothing is left behind.
bool folder_is_writable(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / L".write-probe.tmp";
  HANDLE h = ::CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

}  // namespace updater::platform
