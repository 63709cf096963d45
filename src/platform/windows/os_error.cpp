#include "platform/os_error.h"

#include <windows.h>

#include <cstring>

#include "platform/windows/wide_text.h"

namespace updater::platform {

namespace {

std::string trimmed(std::string msg) {
  while (!msg.empty() && (msg.back() == ' ' || msg.back() == '\n' || msg.back() == '\r' || msg.back() == '\t')) msg.pop_back();
  return msg;
}

}  // namespace

// The system's message for a Windows error code, in the user's language.
std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string msg;
  if (n > 0 && buffer != nullptr) msg = windows::to_utf8(std::wstring_view(buffer, n));
  if (buffer != nullptr) ::LocalFree(buffer);
  msg = trimmed(std::move(msg));
  if (msg.empty()) msg = "Unknown error";
  return msg + " (os error " + std::to_string(code) + ")";
}

// The C library and std::filesystem report errno values (generic category); the rest are Windows codes.
std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::generic_category()) {
    std::string msg = std::strerror(ec.value());
    return trimmed(std::move(msg)) + " (os error " + std::to_string(ec.value()) + ")";
  }
  return os_error_text(ec.value());
}

std::string last_os_error_text() {
  return os_error_text(static_cast<int>(::GetLastError()));
}

}  // namespace updater::platform
