#include "platform/installation.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/build_settings.h"
#include "core/config.h"
#include "core/host_log.h"
#include "platform/file.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"

namespace updater::platform {

namespace fs = std::filesystem;

namespace {

// The entry the installer writes (packaging/windows/installer.nsi), under this product's own key.
std::wstring uninstall_key() {
  return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + windows::to_wide(build::kUninstallId);
}

struct Carried {
  const wchar_t* resource;  // RCDATA name in updater.rc
  const wchar_t* file;      // its name beside the launcher
};
constexpr Carried kCarried[] = {{L"UPDATER_SERVICE", L"updater-service.exe"}, {L"WEBVIEW2_LOADER", L"WebView2Loader.dll"}};

std::string_view resource_bytes(const wchar_t* name) {
  const HRSRC found = ::FindResourceW(nullptr, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  return data != nullptr ? std::string_view(static_cast<const char*>(data), ::SizeofResource(nullptr, found)) : std::string_view();
}

bool same_content(const fs::path& file, std::string_view bytes) {
  std::string content, error;
  return read_whole(file, content, error, bytes.size()) && content == bytes;
}

// Written beside the old file and renamed over it, so that the name always holds a whole program. A
// program that runs (the sidecar still watching the launcher it started) cannot be replaced but can be
// renamed: it steps aside as "<name>.old", removed at a later start.
std::string replace_with(const fs::path& target, std::string_view bytes) {
  std::string error;
  if (replace_file(target, bytes, error)) return "";
  const fs::path old = fs::path(target.native() + L".old");
  std::string ignored;
  if (!rename_entry(target, old, ignored)) return error;
  if (replace_file(target, bytes, error)) return "";
  rename_entry(old, target, ignored);  // the old program back under its name rather than none
  return error;
}

void refresh_carried(const fs::path& folder) {
  for (const auto& carried : kCarried) {
    const fs::path target = folder / carried.file;
    ::DeleteFileW(fs::path(target.native() + L".old").c_str());  // what stepped aside at an earlier start
    const std::string_view bytes = resource_bytes(carried.resource);
    if (bytes.empty() || same_content(target, bytes)) continue;
    if (const std::string error = replace_with(target, bytes); !error.empty()) {
      write_log("Não foi possível atualizar " + path_display_text(target) + ": " + error);
    } else {
      write_log("Atualizado pelo launcher: " + path_display_text(target));
    }
  }
}

std::wstring registry_text(HKEY key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof value;
  if (::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return L"";
  return value;
}

bool same_folder(const std::wstring& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && fs::equivalent(fs::path(a), b, ec);
}

// Only the entry of this installation: a copy of the launcher elsewhere (the game's own folder) leaves
// the installed one's entry alone.
void refresh_entry(const fs::path& folder) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key().c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  const std::wstring version = windows::to_wide(config::kVersion);
  if (same_folder(registry_text(key, L"InstallLocation"), folder) && registry_text(key, L"DisplayVersion") != version) {
    const auto bytes = static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t));
    if (::RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()), bytes) != ERROR_SUCCESS) {
      write_log("Não foi possível atualizar a versão do launcher entre os programas instalados");
    }
  }
  ::RegCloseKey(key);
}

}  // namespace

void tend_installation() {
  std::error_code ec;
  const fs::path exe = current_exe_path(ec);
  if (ec) return;
  refresh_carried(exe.parent_path());
  refresh_entry(exe.parent_path());
}

}  // namespace updater::platform
