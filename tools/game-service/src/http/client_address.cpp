/*
 * Picks the client's address by walking X-Forwarded-For from its right end past the listed
 * proxies, but only when the connection itself comes from one of them.
 */
#include "http/client_address.h"

#include <algorithm>

namespace game_service {
namespace {

bool is_trusted(const std::string& address, const std::vector<std::string>& trusted) {
  return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

// IPv4 or IPv6 text: anything else in the header is not an address and is not believed.
bool looks_like_address(const std::string& s) {
  // 45 characters is the longest textual IPv6 form, including one with an IPv4 tail.
  if (s.empty() || s.size() > 45) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) || c == '.' || c == ':'; });
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string client_address(const httplib::Request& req, const std::vector<std::string>& trusted_proxies) {
  const std::string& peer = req.remote_addr;
  if (!is_trusted(peer, trusted_proxies) || !req.has_header("X-Forwarded-For")) return peer;
  const std::string chain = req.get_header_value("X-Forwarded-For");
  size_t end = chain.size();
  while (true) {
    // Scans right to left: each pass takes the text after the last comma before `end`.
    size_t comma = end == 0 ? std::string::npos : chain.rfind(',', end - 1);
    size_t start = comma == std::string::npos ? 0 : comma + 1;
    std::string hop = trimmed(chain.substr(start, end - start));
    // One malformed hop anywhere in the walk distrusts the whole header and falls back to the
    // connection's address.
    if (!looks_like_address(hop)) return peer;
    if (!is_trusted(hop, trusted_proxies) || comma == std::string::npos) return hop;
    end = comma;
  }
}

}  // namespace game_service
