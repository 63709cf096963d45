// The program's window: the WebView2 shell on the runtime found by Microsoft's loader, WebView2Loader.dll
// beside the executable. It is loaded when the window is made, so that a missing DLL is an error the
// player is told about rather than a program that does not start.
#include <filesystem>
#include <string>

#include "platform/windows/window/webview2_shell.h"
// after windows.h, which the SDK's header includes
#include <shellapi.h>

#include "core/host_log.h"
#include "platform/process.h"

namespace updater::platform {

namespace {

using GetRuntimeVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CompareVersions = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);
using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The loader stays loaded for the life of the process, as the environment it made does.
HMODULE loader() {
  static const HMODULE module = [] {
    std::error_code ec;
    const std::filesystem::path dll = current_exe_path(ec).parent_path() / L"WebView2Loader.dll";
    return ::LoadLibraryW(dll.c_str());
  }();
  return module;
}

// One of the loader's functions, or the error that keeps it from being called.
template <typename Function>
HRESULT loader_function(const char* name, Function& out) {
  if (loader() == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  out = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(loader(), name)));
  return out != nullptr ? S_OK : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

HRESULT find_runtime(std::wstring& found) {
  GetRuntimeVersion get = nullptr;
  if (const HRESULT loaded = loader_function("GetAvailableCoreWebView2BrowserVersionString", get); FAILED(loaded)) return loaded;
  LPWSTR version = nullptr;
  const HRESULT result = get(nullptr, &version);
  // Older loaders answer S_OK and no version when there is no runtime.
  found = version != nullptr ? version : L"";
  ::CoTaskMemFree(version);
  if (FAILED(result)) return result;
  return found.empty() ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : S_OK;
}

HRESULT compare_versions(const std::wstring& a, const std::wstring& b, int& result) {
  CompareVersions compare = nullptr;
  if (const HRESULT loaded = loader_function("CompareBrowserVersions", compare); FAILED(loaded)) return loaded;
  return compare(a.c_str(), b.c_str(), &result);
}

HRESULT create_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  CreateEnvironment create = nullptr;
  if (const HRESULT found = loader_function("CreateCoreWebView2EnvironmentWithOptions", create); FAILED(found)) return found;
  return create(nullptr, user_data_folder.c_str(), options, done);
}

void open_in_browser(const std::wstring& address) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    write_log("Não foi possível abrir o endereço no navegador (os error " + std::to_string(::GetLastError()) + ")");
  }
}

}  // namespace

std::unique_ptr<WindowShell> create_window_shell(const WindowConfig& config, std::string& error) {
  return windows::create_webview2_shell(config, {&find_runtime, &compare_versions, &create_environment, &open_in_browser}, error);
}

}  // namespace updater::platform
