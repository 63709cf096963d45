#include "manifests/manifest_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "http/http_url.h"
#include "manifests/manifest_validator.h"

namespace game_service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool same_origin(const HttpUrl& a, const HttpUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file a /files/ address names inside the files folder, as the service and nginx resolve it;
// empty when the address is not one of them.
std::string served_relative_path(const std::string& url_path) {
  constexpr std::string_view kPrefix = "/files/";
  if (url_path.rfind(kPrefix, 0) != 0) return {};
  const std::string encoded = url_path.substr(kPrefix.size(), url_path.find_first_of("?#") - kPrefix.size());
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 && hex_value(encoded[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2])));
      i += 2;
    } else {
      out.push_back(encoded[i]);
    }
  }
  return is_safe_relative_path(out) ? out : std::string();
}

}  // namespace

std::string check_manifest_files(std::string_view manifest_text, const Settings& settings) {
  const json manifest = json::parse(manifest_text, nullptr, false);
  // Without the launcher's file hosts there is nothing to hold the addresses against, nor a way to tell
  // which of them this machine serves.
  if (settings.file_hosts.empty() || !manifest.is_object() || !manifest.contains("files") || !manifest["files"].is_array())
    return {};
  std::vector<HttpUrl> hosts;
  for (const auto& h : settings.file_hosts)
    if (auto u = parse_http_url(h)) hosts.push_back(*u);
  // A files folder with nothing in it is not where the files are (the file hosts are a CDN, another machine).
  std::error_code ec;
  const fs::path folder = settings.effective_files_dir();
  const bool local = fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);

  std::vector<std::string> problems;
  // The address when it is on one of the file hosts.
  const auto check_host = [&](const std::string& where, const std::string& address) -> std::optional<HttpUrl> {
    auto url = parse_http_url(address);
    if (!url) return std::nullopt;
    if (std::none_of(hosts.begin(), hosts.end(), [&](const HttpUrl& h) { return same_origin(h, *url); })) {
      problems.push_back(where + ": " + address + " não está nos servidores de arquivos do launcher");
      return std::nullopt;
    }
    return url;
  };
  for (const json& f : manifest["files"]) {
    const std::string where = "arquivo " + f.value("path", std::string());
    const auto url = check_host(where, f.value("downloadUrl", std::string()));
    for (const json& c : f.value("chunks", json::array())) check_host(where, c.value("url", std::string()));
    if (!local || !url) continue;
    const std::string relative = served_relative_path(url->path);
    if (relative.empty()) continue;
    const fs::path file = folder / relative;
    const auto size = fs::file_size(file, ec);
    if (ec)
      problems.push_back(where + ": " + relative + " não existe na pasta de arquivos " + folder.string());
    else if (size != f.value("size", std::uint64_t{0}))
      problems.push_back(where + ": " + relative + " tem " + std::to_string(size) + " bytes, o manifesto diz " +
                         std::to_string(f.value("size", std::uint64_t{0})));
  }
  if (problems.empty()) return {};
  return problems.front() + (problems.size() > 1 ? " (e mais " + std::to_string(problems.size() - 1) + " problemas)" : "");
}

}  // namespace game_service
