#include "platform/user_dirs.h"

#include <windows.h>
#include <shlobj.h>

#include "core/config.h"

namespace updater::platform {

std::filesystem::path user_data_dir() {
  std::filesystem::path base;
  wchar_t* roaming = nullptr;
  if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming) == S_OK) base = roaming;
  ::CoTaskMemFree(roaming);
  if (base.empty()) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    base = std::filesystem::path(std::wstring(temp, n));
  }
  return base / config::kIdentifier;
}

}  // namespace updater::platform
