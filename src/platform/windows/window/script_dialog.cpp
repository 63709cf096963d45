#include "platform/windows/window/script_dialog.h"

#include <commctrl.h>

#include <vector>

namespace updater::platform::windows {

namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect is in version 6 of the common controls only, which the program's manifest asks for;
// a program without that manifest (the test suite) has the older library, and a direct import would
// keep it from loading at all.
TaskDialogIndirectFn task_dialog() {
  static const TaskDialogIndirectFn fn = [] {
    const HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
    return comctl != nullptr ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(::GetProcAddress(comctl, "TaskDialogIndirect")))
                             : nullptr;
  }();
  return fn;
}

}  // namespace

std::optional<std::wstring> ask_script_dialog(HWND owner, const std::wstring& title, ScriptDialog kind,
                                              const std::wstring& message, const std::wstring& default_text) {
  std::vector<TASKDIALOG_BUTTON> buttons;
  if (kind == ScriptDialog::BeforeUnload) {
    buttons = {{IDOK, L"Sair"}, {IDCANCEL, L"Ficar"}};
  } else {
    buttons.push_back({IDOK, L"OK"});
    if (kind != ScriptDialog::Alert) buttons.push_back({IDCANCEL, L"Cancelar"});
  }
  int pressed = IDCANCEL;
  if (const auto show = task_dialog()) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | (kind == ScriptDialog::Alert ? TDF_ALLOW_DIALOG_CANCELLATION : 0);
    config.pszWindowTitle = title.c_str();
    config.pszContent = message.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = IDOK;
    if (FAILED(show(&config, &pressed, nullptr, nullptr))) pressed = IDCANCEL;
  } else {
    // Without the task dialog the system's message box, with the system's own button texts.
    const UINT type = (kind == ScriptDialog::Alert ? MB_OK : MB_OKCANCEL) | MB_ICONINFORMATION;
    pressed = ::MessageBoxW(owner, message.c_str(), title.c_str(), type);
  }
  // An alert closed by Escape or its close box has been seen all the same.
  if (kind == ScriptDialog::Alert) return std::wstring();
  if (pressed != IDOK) return std::nullopt;
  // The dialog has no text field: a prompt is answered with its proposed text.
  return kind == ScriptDialog::Prompt ? default_text : std::wstring();
}

}  // namespace updater::platform::windows
