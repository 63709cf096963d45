/*
 * Reads standard input on Windows: whether it is a console, and one line with the console's echo
 * off for passwords. Redirected input, where GetConsoleMode fails, is read from std::cin instead,
 * dropping the CR of a CRLF ending.
 */
#include "platform/console.h"

#include <windows.h>

#include <iostream>

#include "platform/windows/wide_text.h"

namespace updater::platform {

bool stdin_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::string read_line_hidden() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD old = 0;
  if (!::GetConsoleMode(in, &old)) {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // A console: read UTF-16 with the echo turned off, so the password never shows.
  ::SetConsoleMode(in, (old & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
  std::wstring line;
  wchar_t buffer[256];
  for (;;) {
    DWORD got = 0;
    // Lines longer than the 256-unit buffer take several reads; the loop stops at the newline, on
    // a failed read or at the end of input.
    if (!::ReadConsoleW(in, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr) || got == 0) break;
    line.append(buffer, got);
    if (line.back() == L'\n') break;
  }
  ::SetConsoleMode(in, old);
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return windows::to_utf8(line);
}

}  // namespace updater::platform
