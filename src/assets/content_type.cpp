/*
 * Chooses the Content-Type header for an embedded asset. content_type_for takes the extension from
 * the last path segment and a signature from the first bytes, and the signature wins when both are
 * found. When neither matches, it guesses text or binary from the bytes. A UTF-8 charset is added
 * to text-like types.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "assets/asset_store.h"

namespace updater::assets {

namespace {

bool starts_with(std::span<const std::uint8_t> head, const char* magic, std::size_t len, std::size_t at = 0) {
  // The size check keeps the compare inside head; `at` lets "WEBP" be matched at offset 8, after
  // the "RIFF" tag and its four-byte size field.
  return head.size() >= at + len && std::memcmp(head.data() + at, magic, len) == 0;
}

// Binary formats are told by their signature, which is what a browser trusts for them anyway.
const char* sniff(std::span<const std::uint8_t> head) {
  if (starts_with(head, "\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (starts_with(head, "\xff\xd8\xff", 3)) return "image/jpeg";
  if (starts_with(head, "GIF87a", 6) || starts_with(head, "GIF89a", 6)) return "image/gif";
  if (starts_with(head, "RIFF", 4) && starts_with(head, "WEBP", 4, 8)) return "image/webp";
  if (starts_with(head, "wOF2", 4)) return "font/woff2";
  if (starts_with(head, "wOFF", 4)) return "font/woff";
  if (starts_with(head, "%PDF-", 5)) return "application/pdf";
  if (starts_with(head, "Rar!\x1a\x07", 6)) return "application/vnd.rar";
  if (starts_with(head, "PK\x03\x04", 4)) return "application/zip";
  if (starts_with(head, "\x00\x00\x01\x00", 4)) return "image/x-icon";
  return nullptr;
}

const char* by_extension(std::string ext) {
  // Lowercasing first lets "LOGO.PNG" match "png".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::pair<const char*, const char*> table[] = {
      {"html", "text/html"},        {"htm", "text/html"},           {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},            {"json", "application/json"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},           {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},           {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"woff", "font/woff"},          {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},            {"txt", "text/plain"},
      {"map", "application/json"},  {"wasm", "application/wasm"},   {"rar", "application/vnd.rar"},
      {"zip", "application/zip"},   {"mp3", "audio/mpeg"},          {"mp4", "video/mp4"},
      {"webm", "video/webm"},       {"xml", "application/xml"},     {"pdf", "application/pdf"},
  };
  // A linear scan of the table; an extension not listed gives null.
  for (const auto& [e, type] : table) {
    if (ext == e) return type;
  }
  return nullptr;
}

bool looks_like_text(std::span<const std::uint8_t> head) {
  // Only the first 512 bytes are checked, and one zero byte among them marks the content as
  // binary.
  const std::size_t n = std::min<std::size_t>(head.size(), 512);
  for (std::size_t i = 0; i < n; ++i) {
    if (head[i] == 0) return false;
  }
  return true;
}

}  // namespace

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> head) {
  const auto slash = key.rfind('/');
  // The extension comes from the last segment only, so "/v1.2/readme" has none rather than
  // "2/readme".
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  // rfind takes the last dot: "app.min.js" gives "js", while "data.tar.gz" gives "gz", which is
  // not in the table, so null.
  const char* from_ext = dot == std::string_view::npos ? nullptr : by_extension(std::string(name.substr(dot + 1)));
  const char* from_bytes = sniff(head);

  // A signature wins over a misleading extension; text formats have none and go by their extension.
  std::string type = from_bytes != nullptr ? from_bytes : from_ext != nullptr ? from_ext : "";
  if (type.empty()) {
    // Empty content counts as binary. A text file with no known extension, such as "/LICENSE",
    // gets text/plain, while one whose first non-space byte is '<' gets text/html.
    if (looks_like_text(head) && !head.empty()) {
      const auto first = std::find_if(head.begin(), head.end(), [](std::uint8_t c) { return !std::isspace(c); });
      const bool markup = first != head.end() && *first == '<';
      type = markup ? "text/html" : "text/plain";
    } else {
      type = "application/octet-stream";
    }
  }
  // For example, "/a.js" gives "text/javascript;charset=utf-8", while "image/png" is left as it
  // is.
  if (type.rfind("text/", 0) == 0 || type == "application/json" || type == "image/svg+xml") type += ";charset=utf-8";
  return type;
}

}  // namespace updater::assets
