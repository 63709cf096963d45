/*
 * Splits an http or https address into scheme, host, port and path by hand. It refuses the address
 * at the first character or bound that does not fit instead of repairing it.
 */
#include "http/http_url.h"

#include <algorithm>
#include <cctype>

namespace game_service {
namespace {

bool all_of(std::string_view s, bool (*ok)(unsigned char)) {
  return std::all_of(s.begin(), s.end(), [ok](char c) { return ok(static_cast<unsigned char>(c)); });
}

bool name_char(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; }
bool ipv6_char(unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }
// Refuses spaces, control characters, DEL and '#', so an address with a fragment is refused; bytes
// above 0x7f pass.
bool path_char(unsigned char c) { return c > 0x20 && c != 0x7f && c != '#'; }

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view text) {
  if (text.size() > kMaxUrlLength) return std::nullopt;
  HttpUrl url;
  for (std::string_view scheme : {"http", "https"}) {
    if (text.size() > scheme.size() + 3 && text.substr(0, scheme.size()) == scheme &&
        text.substr(scheme.size(), 3) == "://") {
      url.scheme = std::string(scheme);
    }
  }
  if (url.scheme.empty()) return std::nullopt;
  std::string_view rest = text.substr(url.scheme.size() + 3);
  const size_t path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  // Without a slash the whole rest is the authority and the path becomes "/". A '?' before any
  // slash stays in the authority and then fails the host check.
  std::string_view path = path_start == std::string_view::npos ? std::string_view("/") : rest.substr(path_start);

  std::string_view host, port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    // close < 2 refuses empty brackets; the inside may hold only hex digits, colons and dots.
    if (close == std::string_view::npos || close < 2 || !all_of(authority.substr(1, close - 1), ipv6_char))
      return std::nullopt;
    // The host keeps its brackets, and anything after ']' must be ":port".
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    // Names allow only letters, digits, dots and dashes, so user info such as "user@host" is
    // refused.
    if (host.empty() || !all_of(host, name_char)) return std::nullopt;
  }
  if (!port.empty()) {
    if (port.size() > 5 || !all_of(port, [](unsigned char c) { return std::isdigit(c) != 0; })) return std::nullopt;
    url.port = std::stoi(std::string(port));
    if (url.port < 1 || url.port > 65535) return std::nullopt;
  } else {
    url.port = url.scheme == "https" ? 443 : 80;
  }
  if (!all_of(path, path_char)) return std::nullopt;
  url.host = std::string(host);
  url.path = std::string(path);
  return url;
}

}  // namespace game_service
