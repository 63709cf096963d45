// HTTP steps that the download and patch commands share: status texts, header forms, headers read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/outcome.h"
#include "platform/http_client.h"

namespace updater::commands {

// "HTTP error: 404 Not Found" ("<unknown status code>" for a code without a standard phrase).
std::string http_status_error(long status);
bool is_success(long status);
// Header names compare without case.
bool same_name(std::string_view a, std::string_view b);
// The first value of a header, or nothing.
std::optional<std::string> header_value(const platform::HttpHeaders& headers, std::string_view name);

// The streaming commands' header form: an object of name -> string; anything else is skipped, and a
// later member naming the same header replaces the earlier one.
platform::HttpHeaders header_set(const json& headers);

}  // namespace updater::commands
