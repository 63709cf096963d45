#pragma once
// The current manifest: the newest row of the manifests table, kept in memory as the exact text that
// GET /manifest answers, so serving it costs no query and no re-encoding.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_db.h"

namespace game_service {

struct CurrentManifest {
  std::string version;
  std::string body;
};

class ManifestStore {
 public:
  explicit ManifestStore(Db& db);

  std::shared_ptr<const CurrentManifest> current() const;
  // Records an already validated manifest and makes it current.
  void publish(const std::string& version, const std::string& body, const std::string& source,
               std::optional<std::int64_t> published_by);

 private:
  Db& db_;
  mutable std::mutex mutex_;
  std::shared_ptr<const CurrentManifest> current_;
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
