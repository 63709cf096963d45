/*
 * Turns a Range header into one ByteRange against a file's length. The "bytes=" unit is matched
 * without regard to case, and the single spec is split at its dash. Anything malformed falls back
 * to the whole file rather than an error. Only a well-formed range starting at or past the end, or
 * a zero or empty suffix, is unsatisfiable.
 */
#include "http/byte_range.h"

#include <cctype>
#include <charconv>

namespace game_service {
namespace {

bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars must consume every character, so "12x" or "+5" is refused, and so is a value too
  // large for 64 bits.
  return ec == std::errc() && p == s.data() + s.size();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

ByteRange resolve_range(std::string_view header, std::uint64_t file_size) {
  ByteRange whole;
  whole.length = file_size;
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  // At least one byte must follow "bytes=", so "bytes=" alone means the whole file.
  if (header.size() <= kUnit.size()) return whole;
  for (size_t i = 0; i < kUnit.size(); ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(header[i]))) != kUnit[i]) return whole;
  std::string_view spec = trim(header.substr(kUnit.size()));
  // Several ranges may be answered with the whole representation; the launcher never asks for them.
  if (spec.find(',') != std::string_view::npos) return whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view first_text = trim(spec.substr(0, dash)), last_text = trim(spec.substr(dash + 1));

  ByteRange out;
  if (first_text.empty()) {  // suffix: the last n bytes
    std::uint64_t n = 0;
    if (!parse_number(last_text, n)) return whole;
    if (n == 0 || file_size == 0) {
      out.kind = ByteRange::Kind::Unsatisfiable;
      return out;
    }
    out.kind = ByteRange::Kind::Partial;
    // A suffix longer than the file is cut to the file: "bytes=-500" on a 300-byte file gives
    // start 0 and length 300.
    out.length = n < file_size ? n : file_size;
    out.start = file_size - out.length;
    return out;
  }
  std::uint64_t first = 0, last = 0;
  if (!parse_number(first_text, first)) return whole;
  bool open_ended = last_text.empty();
  // A reversed pair such as "bytes=9-3" counts as bad syntax, so it answers Whole, not 416.
  if (!open_ended && (!parse_number(last_text, last) || last < first)) return whole;
  if (first >= file_size) {
    out.kind = ByteRange::Kind::Unsatisfiable;
    return out;
  }
  // For example, "bytes=100-" on a 1000-byte file sets last to 999, giving start 100 and length
  // 900. Here first < file_size, so file_size - 1 cannot wrap.
  if (open_ended || last >= file_size) last = file_size - 1;
  out.kind = ByteRange::Kind::Partial;
  out.start = first;
  out.length = last - first + 1;
  return out;
}

}  // namespace game_service
