/*
 * Keeps the newest manifest row in memory as a shared, immutable CurrentManifest with its etag and
 * gzip body computed once, and fetches candidate manifests over HTTP. current() compares the
 * table's highest id with seen_id_ on each call and reloads through load() when they differ.
 * publish() inserts a row and swaps the new manifest in directly. mutex_ guards only current_ and
 * seen_id_; queries, hashing and compression run outside it, and callers keep whatever shared_ptr
 * they were given after a later swap.
 */
#include "stores/manifest_store.h"

#include <sodium.h>

#include <httplib.h>

#include <algorithm>
#include <string_view>

#include "auth/credentials.h"
#include "http/gzip_body.h"
#include "http/http_url.h"

namespace game_service {

// With an empty table, current_ stays null and seen_id_ becomes 0. This matches COALESCE(MAX(id),
// 0), so current() does not reload on every call.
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
    std::string version = q.text(1), body = q.text(2), signature = q.text(3);
    // The etag and gzip body are built before the lock, so readers wait only for the pointer swap.
    std::string etag = manifest_etag(version, body, signature);
    std::string gzipped = gzip_bytes(body);
    latest = std::make_shared<const CurrentManifest>(
        CurrentManifest{std::move(version), std::move(body), std::move(signature), std::move(etag), std::move(gzipped)});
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
  // A concurrent publish or reload may replace current_ between these two locks. The caller then
  // gets whichever manifest is current at the return.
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
  // Parameter 4 is bound below: the publisher's id, or NULL when none is given.
  q.bind(1, version).bind(2, body).bind(3, source).bind(5, iso_time_now()).bind(6, signature);
  if (published_by)
    q.bind(4, *published_by);
  else
    q.bind_null(4);
  if (!q.step()) throw DbError("the new manifest has no id");
  const std::int64_t id = q.integer(0);
  auto made = std::make_shared<const CurrentManifest>(
      CurrentManifest{version, body, signature, manifest_etag(version, body, signature), gzip_bytes(body)});
  std::lock_guard lock(mutex_);
  current_ = std::move(made);
  // Recording the new id keeps the next current() from reading back the row it just inserted.
  seen_id_ = id;
}

namespace {
// The cap is 256 MiB (268,435,456 bytes) of body, checked as the data arrives.
constexpr size_t kMaxManifestBytes = 256u << 20;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view opaque(std::string_view tag) {
  // Only the "W/" prefix is dropped, which makes the comparison weak: W/"a1" and "a1" compare
  // equal.
  if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
  return tag;
}
}  // namespace

std::string manifest_etag(const std::string& version, const std::string& body, const std::string& signature) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (const std::string* part : {&version, &body, &signature}) {
    // Each part's length first, so no two different triples hash the same bytes.
    const std::string length = std::to_string(part->size()) + ":";
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(length.data()), length.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(part->data()), part->size());
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "W/\"";
  for (int i = 0; i < 16; ++i) {
    // Each of the first 16 digest bytes gives two lowercase hex digits, high nibble first: 0xA7
    // gives "a7".
    tag.push_back(kHex[digest[i] >> 4]);
    tag.push_back(kHex[digest[i] & 0xF]);
  }
  tag.push_back('"');
  return tag;
}

bool if_none_match_names(const std::string& if_none_match, const std::string& etag) {
  std::string_view rest = if_none_match;
  // "*" alone matches any current manifest. Otherwise the value is split at commas, and empty
  // members are skipped.
  if (trimmed(rest) == "*") return true;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view tag = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!tag.empty() && opaque(tag) == opaque(etag)) return true;
  }
  return false;
}

// The host check comes before any connection. A listed entry matches the bare host or "host:port"
// with the port the parser returned.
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
  // Redirects are not followed, so an allowed host cannot send the request elsewhere. The
  // connection times out after 5 seconds, and each read after 30.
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
  // This is checked before res, because aborting the stream at the cap also leaves res without a
  // response.
  if (too_big) {
    out.error = "o manifesto passa do tamanho máximo";
    return out;
  }
  if (!res) {
    out.error = "falha na conexão (" + httplib::to_string(res.error()) + ")";
    return out;
  }
  // Only 2xx answers count. A 304 or a redirect status is reported as an error, with its number.
  if (res->status < 200 || res->status > 299) {
    out.error = "o servidor respondeu com o status " + std::to_string(res->status);
    return out;
  }
  out.ok = true;
  out.body = std::move(body);
  return out;
}

}  // namespace game_service
