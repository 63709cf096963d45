/*
 * Builds the tab-separated trusted comment of release signatures and reads a single key:value word
 * out of any trusted comment.
 */
#include "signing/release_comment.h"

namespace updater::signing {

std::string release_comment(long long timestamp, std::string_view file_name, std::string_view version, std::string_view platform) {
  std::string text = "timestamp:" + std::to_string(timestamp);
  text.append("\tfile:").append(file_name);
  text.append("\tversion:").append(version);
  text.append("\tplatform:").append(platform);
  return text;
}

std::string comment_field(std::string_view comment, std::string_view key) {
  std::size_t at = 0;
  while (at < comment.size()) {
    const auto end = comment.find_first_of(" \t", at);
    const std::string_view word = comment.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Words are split on spaces and tabs, and the first matching word wins. "version:" gives "",
    // the same as a missing key, and key "ver" does not match "version:0.7.0" because the next
    // character must be the colon.
    if (word.size() > key.size() && word.substr(0, key.size()) == key && word[key.size()] == ':') {
      return std::string(word.substr(key.size() + 1));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return "";
}

}  // namespace updater::signing
