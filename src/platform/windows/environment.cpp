/*
 * Reads, sets and removes the process's environment variables through the wide Windows API, with
 * names and values converted to and from UTF-8.
 */
#include "platform/environment.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace updater::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  const std::wstring wide_name = windows::to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: n is the size needed, terminator included.
    if (n >= value.size()) {
      // E.g. a 300-unit value into the 256 buffer returns 301; the retry with 301 returns 300,
      // under the size.
      value.resize(n);
      continue;
    }
    value.resize(n);
    return windows::to_utf8(value);
  }
}

bool set_environment_variable(const std::string& name, const std::string& value, std::string& error) {
  if (!::SetEnvironmentVariableW(windows::to_wide(name).c_str(), windows::to_wide(value).c_str())) {
    error = last_os_error_text();
    return false;
  }
  return true;
}

void unset_environment_variable(const std::string& name) {
  ::SetEnvironmentVariableW(windows::to_wide(name).c_str(), nullptr);
}

}  // namespace updater::platform
