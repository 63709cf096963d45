#include "platform/navigation_rule.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace updater::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "scheme://authority" of an absolute hierarchical address, lower-cased; empty for anything else.
std::string origin_of(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  const auto end = url.find_first_of("/?#", sep + 3);
  const std::string_view authority = url.substr(sep + 3, end == std::string_view::npos ? std::string_view::npos : end - sep - 3);
  if (authority.empty()) return {};
  return lower(url.substr(0, sep)) + "://" + lower(authority);
}

}  // namespace

Navigation main_frame_navigation(std::string_view url, std::string_view ui_origin) {
  const std::string origin = origin_of(url);
  if (origin.empty()) return Navigation::refuse;
  if (origin == origin_of(ui_origin)) return Navigation::show;
  if (origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0) return Navigation::open_in_browser;
  return Navigation::refuse;
}

}  // namespace updater::platform
