/*
 * Turns HTTP statuses into error texts and handles header lists that keep each name's spelling but
 * compare names without case. header_set drops values that are not strings and those
 * http_header_problem rejects. A later duplicate overwrites the earlier entry where it stands, so
 * the header keeps its first position but takes the last name and value. header_value answers with
 * the first match.
 */
#include "commands/http_steps.h"

#include <cstdio>

namespace updater::commands {

using platform::HttpHeaders;

std::string http_status_error(long status) {
  char code[16];
  // Padded to three digits, so a status of 7 reads as "007".
  std::snprintf(code, sizeof code, "%03ld", status);
  std::string phrase = platform::http_reason_phrase(status);
  return std::string("HTTP error: ") + code + " " + (phrase.empty() ? "<unknown status code>" : phrase);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; every other byte must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}


// The streaming command's header form: an object of name -> string; anything else is skipped, and a
// later member naming the same header replaces the earlier one.
HttpHeaders header_set(const json& headers) {
  HttpHeaders out;
  if (!headers.is_object()) return out;
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string()) continue;
    const auto& text = value.get_ref<const std::string&>();
    if (!platform::http_header_problem(name, text).empty()) continue;
    bool replaced = false;
    for (auto& existing : out) {
      if (same_name(existing.first, name)) {
        // Every matching entry is overwritten, so the list never holds the same name twice.
        existing = {name, text};
        replaced = true;
      }
    }
    if (!replaced) out.emplace_back(name, text);
  }
  return out;
}

std::optional<std::string> header_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace updater::commands
