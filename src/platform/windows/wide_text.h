// UTF-8 at the boundary, UTF-16 inside: the conversions every Windows call of the platform layer needs.
#pragma once

#include <string>
#include <string_view>

namespace updater::platform::windows {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace updater::platform::windows
