// The system error text: the operating system's message for a code, trailing white space removed,
// then " (os error {code})".
#pragma once

#include <string>
#include <system_error>

namespace updater::platform {

std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

// The text of the calling thread's last error (errno on Linux, GetLastError on Windows).
std::string last_os_error_text();

}  // namespace updater::platform
