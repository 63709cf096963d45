// A program without a console has no other way to tell the player why its window did not open.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/build_settings.h"
#include "core/config.h"
#include "platform/window_shell.h"
#include "platform/windows/wide_text.h"

namespace updater::platform {

void show_window_failure(const std::string& reason) {
  // Test builds run under Wine without anyone to close the box.
  if (build::kTestHooks) {
    const char* skip = std::getenv("UPDATER_NO_DIALOGS");
    if (skip != nullptr && std::string(skip) == "1") return;
  }
  const std::wstring text = windows::to_wide("O launcher não pôde abrir a janela: " + reason);
  const std::wstring title = windows::to_wide(config::kWindowTitle);
  ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace updater::platform
