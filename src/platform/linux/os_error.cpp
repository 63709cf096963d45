#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace updater::platform {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r returns the message pointer, which may or may not be buf.
  std::string msg = ::strerror_r(code, buf, sizeof buf);
  while (!msg.empty() && (msg.back() == ' ' || msg.back() == '\n' || msg.back() == '\r' || msg.back() == '\t')) msg.pop_back();
  return msg + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

}  // namespace updater::platform
