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

// What the shell asks of the runtime's loader, and of the system beyond its window.
struct WebView2Runtime {
  // The installed runtime's version, as GetAvailableCoreWebView2BrowserVersionString gives it: S_OK and
  // the version, or HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when none is installed. Asked before the
  // window is made, so that a machine without a usable runtime is told so without a window.
  std::function<HRESULT(std::wstring& version)> find;
  // CompareBrowserVersions: `result` below, at or above zero as `a` is older than, equal to or newer than `b`.
  std::function<HRESULT(const std::wstring& a, const std::wstring& b, int& result)> compare;
  EnvironmentFactory create_environment;
  // Opens a web address in the player's browser (ShellExecuteExW).
  std::function<void(const std::wstring& address)> open_in_browser;
};

// The oldest runtime the shell works with: the private scheme of the UI needs
// ICoreWebView2EnvironmentOptions4.
inline constexpr const wchar_t* kMinimumRuntimeVersion = L"110.0.1587.40";

// The window class's name, for finding the window.
inline constexpr const wchar_t* kWindowClass = L"UpdaterWebView2Window";

// Must be called on the thread that then runs the shell; that thread becomes a single-threaded
// apartment.
std::unique_ptr<WindowShell> create_webview2_shell(const WindowConfig& config, WebView2Runtime runtime,
                                                   std::string& error);

}  // namespace updater::platform::windows
