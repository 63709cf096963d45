#include "platform/single_instance.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/process.h"

namespace updater::platform {

namespace {

// The folder without case, as Windows compares paths.
std::wstring folder_key(std::wstring folder) {
  ::CharLowerBuffW(folder.data(), static_cast<DWORD>(folder.size()));
  return folder;
}

// A mutex of the session named by the installation folder: a name holds no backslash, so the folder is
// given by a hash (FNV-1a, 64 bits) of its lower-case path.
std::wstring mutex_name(const std::wstring& key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : key) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, std::size(name), L"Local\\VelquoLauncher-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

struct Search {
  std::wstring exe;  // the running launcher's path, lower case
  HWND found = nullptr;
};

// A visible top-level window of a process whose program is this installation's launcher.
BOOL CALLBACK visit(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (!::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  if (pid == ::GetCurrentProcessId()) return TRUE;
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return TRUE;
  wchar_t path[32768];
  DWORD size = static_cast<DWORD>(std::size(path));
  const bool named = ::QueryFullProcessImageNameW(process, 0, path, &size) != 0;
  ::CloseHandle(process);
  if (!named || folder_key(std::wstring(path, size)) != search->exe) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

bool another_launcher_runs() {
  std::error_code ec;
  const std::filesystem::path exe = current_exe_path(ec);
  if (ec) return false;  // nothing to tell the installation by: the launcher runs
  // Held until the process ends, when Windows releases it.
  const HANDLE claim = ::CreateMutexW(nullptr, FALSE, mutex_name(folder_key(exe.parent_path().native())).c_str());
  if (claim == nullptr || ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  ::CloseHandle(claim);
  Search search{folder_key(exe.native())};
  ::EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
  if (search.found != nullptr) {
    if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
    ::SetForegroundWindow(search.found);
  }
  return true;
}

}  // namespace updater::platform
