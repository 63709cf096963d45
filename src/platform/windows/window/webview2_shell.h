// The window shell on WebView2. The runtime is reached through WebView2Runtime, so that the shell can be
// driven by the runtime's loader in the program and by a test double of the SDK's interfaces in the tests.
#pragma once

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/window_shell.h"

namespace updater::platform::windows {

// Starts creating an environment, as CreateCoreWebView2EnvironmentWithOptions does: an error value at
// once, or S_OK and later the handler on the window's thread.
using EnvironmentFactory = std::function<HRESULT(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// What the shell asks of the runtime's loader.
struct WebView2Runtime {
  // S_OK when a runtime is installed, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when none is, as
  // GetAvailableCoreWebView2BrowserVersionString tells. Asked before the window is made, so that a
  // machine without the runtime is told so without a window.
  std::function<HRESULT()> find;
  EnvironmentFactory create_environment;
};

// The window class's name, for finding the window.
inline constexpr const wchar_t* kWindowClass = L"UpdaterWebView2Window";

// Must be called on the thread that then runs the shell; that thread becomes a single-threaded
// apartment.
std::unique_ptr<WindowShell> create_webview2_shell(const WindowConfig& config, WebView2Runtime runtime,
                                                   std::string& error);

}  // namespace updater::platform::windows
