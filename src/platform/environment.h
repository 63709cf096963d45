// The process environment, as UTF-8 text (Windows keeps it in UTF-16).
#pragma once

#include <optional>
#include <string>

namespace updater::platform {

// The value of `name`, or nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Sets `name` for this process and the programs it starts. The value must not contain NUL. False
// with the system error text in `error` on failure.
bool set_environment_variable(const std::string& name, const std::string& value, std::string& error);

// Removes `name` from the environment (nothing happens when it is not set).
void unset_environment_variable(const std::string& name);

}  // namespace updater::platform
