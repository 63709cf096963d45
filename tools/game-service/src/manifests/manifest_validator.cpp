/*
 * Validates a manifest's JSON from the top down and stops at the first problem. It checks the
 * document, then `version` and `files`, then each file through check_file. One set of seen paths
 * is shared across all files, so a repeated path is caught. Each message is Portuguese text
 * prefixed with where the problem was found.
 */
#include "manifests/manifest_validator.h"

#include <nlohmann/json.hpp>
#include <set>

namespace game_service {
namespace {

using nlohmann::json;

constexpr size_t kMaxPathLength = 1024;
// Sizes travel as JavaScript numbers in the UI; above 2^53 they stop being exact.
constexpr std::uint64_t kMaxExactInteger = (std::uint64_t{1} << 53);

// Only lowercase hex is accepted, so an uppercase digest fails.
bool is_sha256_hex(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_http_address(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  for (const char* scheme : {"http://", "https://"}) {
    std::string_view sv(scheme);
    if (s.size() > sv.size() && s.compare(0, sv.size(), sv) == 0) return true;
  }
  return false;
}

// Unsigned JSON numbers pass directly. Signed ones pass only when not negative, so -1 is refused
// and count_of never converts a negative value.
bool is_count(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

std::uint64_t count_of(const json& v) { return v.get<std::uint64_t>(); }

std::string check_file(const json& f, size_t index, std::set<std::string>& seen) {
  std::string where = "arquivo " + std::to_string(index);
  if (!f.is_object()) return where + ": não é um objeto";
  auto path = f.find("path");
  if (path == f.end() || !path->is_string()) return where + ": `path` ausente";
  const auto& p = path->get_ref<const std::string&>();
  where += " (" + p + ")";
  if (!is_safe_relative_path(p)) return where + ": caminho fora da pasta de instalação";
  // Duplicates are exact string matches against every earlier file's path.
  if (!seen.insert(p).second) return where + ": caminho repetido";
  if (!is_sha256_hex(f.value("hash", json()))) return where + ": `hash` não é um SHA-256 hexadecimal";
  auto size = f.find("size");
  if (size == f.end() || !is_count(*size) || count_of(*size) > kMaxExactInteger) return where + ": `size` inválido";
  if (!is_http_address(f.value("downloadUrl", json()))) return where + ": `downloadUrl` não é um endereço http(s)";
  auto chunks = f.find("chunks");
  if (chunks == f.end() || !chunks->is_array()) return where + ": `chunks` ausente";
  // The chunks may be left out (the file is then always downloaded whole); listed, they must tile it.
  std::uint64_t next = 0;
  for (size_t i = 0; i < chunks->size(); ++i) {
    const json& c = (*chunks)[i];
    std::string cw = where + ", chunk " + std::to_string(i);
    if (!c.is_object()) return cw + ": não é um objeto";
    auto offset = c.find("offset");
    auto csize = c.find("size");
    if (offset == c.end() || !is_count(*offset) || csize == c.end() || !is_count(*csize))
      return cw + ": `offset` ou `size` inválido";
    if (count_of(*offset) != next || count_of(*csize) == 0) return cw + ": os chunks não cobrem o arquivo em ordem";
    next += count_of(*csize);
    if (next > count_of(*size)) return cw + ": passa do fim do arquivo";
    if (!is_sha256_hex(c.value("hash", json()))) return cw + ": `hash` não é um SHA-256 hexadecimal";
    if (!is_http_address(c.value("url", json()))) return cw + ": `url` não é um endereço http(s)";
  }
  // An empty chunk list passes here. A non-empty list must end exactly at the file's size.
  if (!chunks->empty() && next != count_of(*size)) return where + ": os chunks não cobrem o arquivo inteiro";
  return {};
}

}  // namespace

// Control characters are refused anywhere in the path, before the component scan.
bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathLength) return false;
  if (path.front() == '/' || path.front() == '\\') return false;  // absolute, or UNC ("\\server", "//server")
  if (path.size() >= 2 && path[1] == ':') return false;           // drive letter ("C:x" is drive-relative too)
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  size_t start = 0;
  // Using <= makes a trailing separator produce a final empty component. For "a/", the loop reads
  // "a", then starts at 2, reads "" and refuses it.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    // Windows drops trailing dots and blanks, so "..." or ".. " would climb as well there.
    if (part.find_first_not_of(". ") == std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

ManifestCheck validate_manifest(std::string_view text) {
  ManifestCheck out;
  // Parsing without exceptions yields a discarded value for malformed text, which the next line
  // checks.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    out.error = "Manifesto inválido: não é um JSON válido";
    return out;
  }
  if (!doc.is_object()) {
    out.error = "Manifesto inválido: esperado um objeto JSON";
    return out;
  }
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string() || version->get_ref<const std::string&>().empty()) {
    out.error = "Manifesto inválido: `version` ausente";
    return out;
  }
  auto files = doc.find("files");
  if (files == doc.end() || !files->is_array()) {
    out.error = "Manifesto inválido: `files` ausente";
    return out;
  }
  std::set<std::string> seen;
  for (size_t i = 0; i < files->size(); ++i) {
    if (auto err = check_file((*files)[i], i, seen); !err.empty()) {
      out.error = "Manifesto inválido: " + err;
      return out;
    }
  }
  // version and file_count are filled only on success.
  out.ok = true;
  out.version = version->get<std::string>();
  out.file_count = files->size();
  return out;
}

}  // namespace game_service
