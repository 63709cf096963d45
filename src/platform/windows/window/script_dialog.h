// The page's alert, confirm and prompt as the launcher's own dialogs: the window's title and Portuguese
// buttons, instead of the web view's dialogs, which name the page's address and speak the system's
// language.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace updater::platform::windows {

enum class ScriptDialog { Alert, Confirm, Prompt, BeforeUnload };

// Shows the dialog, modal to `owner`, and returns when the player has answered: the text to accept with
// (a prompt's default text; "" for the others), or nothing when the player declined.
std::optional<std::wstring> ask_script_dialog(HWND owner, const std::wstring& title, ScriptDialog kind,
                                              const std::wstring& message, const std::wstring& default_text);

}  // namespace updater::platform::windows
