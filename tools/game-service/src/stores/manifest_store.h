#pragma once
// The current manifest: the newest row of the manifests table, kept in memory as the exact text that
// GET /manifest answers, so serving it costs no re-encoding. Another instance or an operator's command may
// publish too; the newest row's id, looked up on each use, says when to read it again.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.h"

namespace game_service {

struct CurrentManifest {
  std::string version;
  std::string body;
  std::string signature;  // the .minisig file's text; "" when unsigned
  // The answer's entity tag, over the body and the signature (a renewal re-signs the same bytes, and the
  // launchers must take the new signature). Weak: the same tag stands for the plain and compressed forms.
  std::string etag;
  std::string gzip_body;  // the body gzipped, made once per publication
};

// W/"{first 32 hex digits of SHA-256 over version, body and signature}".
std::string manifest_etag(const std::string& version, const std::string& body, const std::string& signature);

// Whether an If-None-Match value names `etag` (a list of tags or "*", compared weakly, as RFC 9110 asks
// for If-None-Match).
bool if_none_match_names(const std::string& if_none_match, const std::string& etag);

class ManifestStore {
 public:
  explicit ManifestStore(Database& db);

  std::shared_ptr<const CurrentManifest> current();
  // Records an already validated manifest and makes it current.
  void publish(const std::string& version, const std::string& body, const std::string& signature, const std::string& source,
               std::optional<std::int64_t> published_by);

 private:
  void load(Connection& c);

  Database& db_;
  std::mutex mutex_;
  std::shared_ptr<const CurrentManifest> current_;
  std::int64_t seen_id_ = -1;
};

struct FetchResult {
  bool ok = false;
  std::string body;
  std::string error;
};

// GET of a manifest address over plain HTTP(S), only from the allowed hosts ("host" or "host:port"),
// without following redirects, up to a size limit. `authorization` is sent as is when not empty.
FetchResult fetch_manifest(const std::string& url, const std::vector<std::string>& allowed_hosts,
                           const std::string& authorization);

}  // namespace game_service
