/*
 * Reads, sets and removes process environment variables through the C library; only setting one
 * reports a failure, with the system's error text.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/os_error.h"

namespace updater::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

bool set_environment_variable(const std::string& name, const std::string& value, std::string& error) {
  // The final 1 overwrites a value already set.
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    error = last_os_error_text();
    return false;
  }
  return true;
}

void unset_environment_variable(const std::string& name) {
  ::unsetenv(name.c_str());
}

}  // namespace updater::platform
