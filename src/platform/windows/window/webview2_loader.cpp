// The program's window: the WebView2 shell on the runtime found by Microsoft's loader, WebView2Loader.dll
// beside the executable. It is loaded when the window is made, so that a missing DLL is an error the
// player is told about rather than a program that does not start.
#include <filesystem>

#include "platform/process.h"
#include "platform/windows/window/webview2_shell.h"

namespace updater::platform {

namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

HRESULT load_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  std::error_code ec;
  const std::filesystem::path dll = current_exe_path(ec).parent_path() / L"WebView2Loader.dll";
  HMODULE loader = ::LoadLibraryW(dll.c_str());
  if (loader == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  // The loader stays loaded for the life of the process, as the environment it made does.
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return create(nullptr, user_data_folder.c_str(), options, done);
}

}  // namespace

std::unique_ptr<WindowShell> create_window_shell(const WindowConfig& config, std::string& error) {
  return windows::create_webview2_shell(config, &load_environment, error);
}

}  // namespace updater::platform
