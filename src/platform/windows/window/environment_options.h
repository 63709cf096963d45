// The options the WebView2 environment is created with, implemented here since the SDK's own
// implementation needs WRL: the private scheme of the UI (secure, with an authority, allowed to reach the
// bridge's other origins) and the browser arguments (the remote-debugging port of test builds).
#pragma once

#include <WebView2.h>

#include <string>
#include <vector>

#include "platform/windows/window/com.h"

namespace updater::platform::windows {

struct EnvironmentSettings {
  std::wstring scheme;                        // "app"
  std::vector<std::wstring> allowed_origins;  // origins that may load from or fetch the scheme
  std::wstring browser_arguments;             // empty: none
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings);

}  // namespace updater::platform::windows
