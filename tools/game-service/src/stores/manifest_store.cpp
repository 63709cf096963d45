#include "stores/manifest_store.h"

#include <httplib.h>

#include <algorithm>

#include "auth/credentials.h"
#include "http/http_url.h"

namespace game_service {

ManifestStore::ManifestStore(Db& db) : db_(db) {
  auto guard = db_.lock();
  load();
}

void ManifestStore::load() {
  const std::int64_t version = db_.data_version();
  auto q = db_.prepare("SELECT version, body, signature FROM manifests ORDER BY id DESC LIMIT 1");
  std::shared_ptr<const CurrentManifest> latest;
  if (q.step()) latest = std::make_shared<const CurrentManifest>(CurrentManifest{q.text(0), q.text(1), q.text(2)});
  std::lock_guard lock(mutex_);
  current_ = std::move(latest);
  seen_version_ = version;
}

std::shared_ptr<const CurrentManifest> ManifestStore::current() {
  auto guard = db_.lock();
  if (db_.data_version() != seen_version_) load();
  std::lock_guard lock(mutex_);
  return current_;
}

void ManifestStore::publish(const std::string& version, const std::string& body, const std::string& signature,
                            const std::string& source, std::optional<std::int64_t> published_by) {
  {
    auto guard = db_.lock();
    auto q = db_.prepare(
        "INSERT INTO manifests (version, body, source_url, published_by, published_at, signature) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, version).bind(2, body).bind(3, source).bind(5, iso_time_now()).bind(6, signature);
    if (published_by)
      q.bind(4, *published_by);
    else
      q.bind_null(4);
    q.run();
    std::lock_guard lock(mutex_);
    current_ = std::make_shared<const CurrentManifest>(CurrentManifest{version, body, signature});
  }
}

namespace {
constexpr size_t kMaxManifestBytes = 256u << 20;
}

FetchResult fetch_manifest(const std::string& url, const std::vector<std::string>& allowed_hosts,
                           const std::string& authorization) {
  FetchResult out;
  auto url_parts = parse_http_url(url);
  if (!url_parts) {
    out.error = "endereço inválido (esperado http:// ou https://)";
    return out;
  }
  const std::string &scheme = url_parts->scheme, &host = url_parts->host, &path = url_parts->path;
  const int port = url_parts->port;
  const std::string host_port = host + ":" + std::to_string(port);
  bool allowed = std::any_of(allowed_hosts.begin(), allowed_hosts.end(),
                             [&](const std::string& h) { return h == host || h == host_port; });
  if (!allowed) {
    out.error = "o servidor " + host + " não está na lista de servidores permitidos";
    return out;
  }
  httplib::Client client(scheme + "://" + host + ":" + std::to_string(port));
  client.set_follow_location(false);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  httplib::Headers headers;
  if (!authorization.empty()) headers.emplace("Authorization", authorization);
  std::string body;
  bool too_big = false;
  auto res = client.Get(path, headers, [&](const char* data, size_t len) {
    if (body.size() + len > kMaxManifestBytes) {
      too_big = true;
      return false;
    }
    body.append(data, len);
    return true;
  });
  if (too_big) {
    out.error = "o manifesto passa do tamanho máximo";
    return out;
  }
  if (!res) {
    out.error = "falha na conexão (" + httplib::to_string(res.error()) + ")";
    return out;
  }
  if (res->status < 200 || res->status > 299) {
    out.error = "o servidor respondeu com o status " + std::to_string(res->status);
    return out;
  }
  out.ok = true;
  out.body = std::move(body);
  return out;
}

}  // namespace game_service
