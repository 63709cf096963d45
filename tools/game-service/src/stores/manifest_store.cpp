#include "stores/manifest_store.h"

#include <httplib.h>

#include <algorithm>

#include "auth/credentials.h"
#include "http/http_url.h"

namespace game_service {

ManifestStore::ManifestStore(Database& db) : db_(db) {
  auto c = db_.lease();
  load(*c);
}

void ManifestStore::load(Connection& c) {
  auto q = c.prepare("SELECT id, version, body, signature FROM manifests ORDER BY id DESC LIMIT 1");
  std::shared_ptr<const CurrentManifest> latest;
  std::int64_t id = 0;
  if (q.step()) {
    id = q.integer(0);
    latest = std::make_shared<const CurrentManifest>(CurrentManifest{q.text(1), q.text(2), q.text(3)});
  }
  std::lock_guard lock(mutex_);
  current_ = std::move(latest);
  seen_id_ = id;
}

std::shared_ptr<const CurrentManifest> ManifestStore::current() {
  auto c = db_.lease();
  // Publishing only ever adds a row, so the newest id tells whether anyone (another instance, an
  // operator's command) published since: one look at the primary key's end.
  auto q = c->prepare("SELECT COALESCE(MAX(id), 0) FROM manifests");
  const std::int64_t newest = q.step() ? q.integer(0) : 0;
  bool stale = false;
  {
    std::lock_guard lock(mutex_);
    stale = newest != seen_id_;
  }
  if (stale) load(*c);
  std::lock_guard lock(mutex_);
  return current_;
}

void ManifestStore::publish(const std::string& version, const std::string& body, const std::string& signature,
                            const std::string& source, std::optional<std::int64_t> published_by) {
  auto c = db_.lease();
  auto q = c->prepare(
      "INSERT INTO manifests (version, body, source_url, published_by, published_at, signature) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id");
  q.bind(1, version).bind(2, body).bind(3, source).bind(5, iso_time_now()).bind(6, signature);
  if (published_by)
    q.bind(4, *published_by);
  else
    q.bind_null(4);
  if (!q.step()) throw DbError("the new manifest has no id");
  const std::int64_t id = q.integer(0);
  std::lock_guard lock(mutex_);
  current_ = std::make_shared<const CurrentManifest>(CurrentManifest{version, body, signature});
  seen_id_ = id;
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
