// The last game manifest the host accepted, kept beside the version record (".appconfig/manifest-cache":
// one line of JSON {url, etag, signature, summary}, then the body exactly as received) so the next check sends the
// server its ETag in If-None-Match and an unchanged manifest costs a 304 instead of its whole body. A
// cached copy is checked again like a received one before it is used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/outcome.h"

namespace updater::commands {

struct CachedManifest {
  std::string url;
  std::string etag;
  std::string signature;  // the X-Manifest-Signature header that came with the body; "" when none
  json summary;           // what the host read of the body (manifest_summary); null when not kept
  std::string body;
};

std::filesystem::path manifest_cache_path(const std::filesystem::path& data_dir);

// The cached manifest of `url`, or nothing (none kept, another address, or a copy that cannot be read).
std::optional<CachedManifest> read_manifest_cache(const std::filesystem::path& data_dir, const std::string& url);

// Replaces the cached manifest through a neighbour file renamed over it.
bool write_manifest_cache(const std::filesystem::path& data_dir, const CachedManifest& manifest, std::string& error);

}  // namespace updater::commands
