#pragma once
// A plain reader of http(s) addresses as operators type them: scheme, host (name, IPv4 or [IPv6]),
// optional port and path. Written by hand rather than with a regular expression: std::regex matches
// recursively and overflowed the stack on a long address.
#include <optional>
#include <string>
#include <string_view>

namespace game_service {

struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // as written, IPv6 in brackets
  int port = 0;        // the scheme's default when none was written
  std::string path;    // "/" when none was written; query included
};

// Longer addresses are refused before anything else is looked at.
inline constexpr size_t kMaxUrlLength = 2048;

std::optional<HttpUrl> parse_http_url(std::string_view text);

}  // namespace game_service
