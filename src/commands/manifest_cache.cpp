/*
 * Stores one cached manifest as a single metadata line of JSON followed by the raw body, and reads
 * it back only for the same url. Any failed read yields nothing rather than an error: a missing
 * file, more than 256 MiB, no newline, metadata that is not an object, or a url, etag or signature
 * that is not a string. Writing first creates the data folder, then replaces the cache file.
 */
#include "commands/manifest_cache.h"

#include "bridge/outcome.h"
#include "platform/file.h"

namespace updater::commands {

namespace fs = std::filesystem;

namespace {
// As large as a manifest the service takes.
constexpr std::uint64_t kMaxCachedBytes = 256u << 20;
}  // namespace

fs::path manifest_cache_path(const fs::path& data_dir) {
  return data_dir / "manifest-cache";
}

std::optional<CachedManifest> read_manifest_cache(const fs::path& data_dir, const std::string& url) {
  std::string text;
  std::string error;
  std::error_code ec;
  if (!fs::exists(manifest_cache_path(data_dir), ec)) return std::nullopt;
  if (!platform::read_whole(manifest_cache_path(data_dir), text, error, kMaxCachedBytes)) return std::nullopt;
  const auto newline = text.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  // Parsed without exceptions: a broken line gives a discarded value, which fails the object check
  // below.
  const json meta = json::parse(text.substr(0, newline), nullptr, false);
  if (!meta.is_object()) return std::nullopt;
  const auto field = [&](const char* name) -> const json* {
    const auto it = meta.find(name);
    return it != meta.end() && it->is_string() ? &*it : nullptr;
  };
  const json* cached_url = field("url");
  const json* etag = field("etag");
  const json* signature = field("signature");
  // etag and signature must be strings, but an empty string passes.
  if (!cached_url || !etag || !signature || cached_url->get_ref<const std::string&>() != url) return std::nullopt;
  const auto summary = meta.find("summary");
  // A missing summary becomes null; any JSON value present is kept as it is.
  return CachedManifest{url, etag->get<std::string>(), signature->get<std::string>(), summary == meta.end() ? json(nullptr) : *summary,
                        text.substr(newline + 1)};
}

bool write_manifest_cache(const fs::path& data_dir, const CachedManifest& manifest, std::string& error) {
  json meta = json::object();
  meta["url"] = manifest.url;
  meta["etag"] = manifest.etag;
  meta["signature"] = manifest.signature;
  meta["summary"] = manifest.summary;
  // dump writes one line and escapes newlines inside strings, so the first '\n' always ends the
  // metadata even when the body has many lines.
  std::string text = meta.dump();
  text.push_back('\n');
  text.append(manifest.body);
  return platform::create_dir_all(data_dir, error) && platform::replace_file(manifest_cache_path(data_dir), text, error);
}

}  // namespace updater::commands
