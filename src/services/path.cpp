/*
 * Implements the Path service's only operation, join. path() checks that the message's `paths`
 * member is an array of strings, failing on the first element that is not. join_parts then glues
 * the strings into one path with a single separator at each seam. join_parts relies on that check,
 * because it reads every element as a string.
 */
#include <string>

#include "services/services.h"

namespace updater::services {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool is_separator(char c) {
  // On Windows both '/' and '\\' count as separators; elsewhere kSeparator is '/', so only '/'
  // counts.
  return c == '/' || c == kSeparator;
}

// Parts are glued with one separator between them; empty parts add nothing, and a separator already at
// the seam is not doubled.
std::string join_parts(const json& parts) {
  std::string out;
  for (const auto& part : parts) {
    // The caller has already checked that every element is a string, so this reference read does
    // not meet other types.
    const auto& text = part.get_ref<const std::string&>();
    if (text.empty()) continue;
    if (out.empty()) {
      out = text;
      continue;
    }
    const bool out_ends = is_separator(out.back());
    const bool part_starts = is_separator(text.front());
    if (out_ends && part_starts) {
      // Both sides carry a separator, so the part's first character is dropped: "a/" + "/b" gives
      // "a/b". Only one character is dropped, so "a/" + "//b" gives "a//b".
      out.append(text, 1);
    } else if (out_ends || part_starts) {
      out += text;
    } else {
      // Neither side has a separator, so one is inserted: "a" + "b" gives "a/b" on POSIX and
      // "a\\b" on Windows.
      out.push_back(kSeparator);
      out += text;
    }
  }
  return out;
}

}  // namespace

Outcome path(ServiceContext& ctx) {
  const std::string op = ctx.message["cmd"].get<std::string>();
  if (op != "join") return Outcome::error("unknown Path operation " + op);
  const auto paths = ctx.message.find("paths");
  if (paths == ctx.message.end()) return Outcome::error("invalid args `paths` for Path.join: missing required key paths");
  if (!paths->is_array()) return Outcome::error("invalid args `paths` for Path.join: invalid type: " + describe_found(*paths) + ", expected a sequence");
  // Every element is checked before any joining, so the error names the first non-string element.
  for (const auto& p : *paths) {
    if (!p.is_string()) return Outcome::error("invalid args `paths` for Path.join: invalid type: " + describe_found(p) + ", expected a string");
  }
  return Outcome::value(json(join_parts(*paths)));
}

}  // namespace updater::services
