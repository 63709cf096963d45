// The built-in HTTP service: the page's own requests (the manifest and its chunk ranges), sent by the host
// and only to the addresses of the HTTP scope.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/config.h"
#include "platform/http_client.h"
#include "services/services.h"

namespace updater::services {

namespace {

// These are the values of the page's responseType option. kJson is used when the option is absent
// or null.
enum ResponseType : std::uint64_t { kJson = 1, kText = 2, kBinary = 3 };

// Clients live from createClient to dropClient; each keeps its connections for its next requests.
class ClientRegistry {
 public:
  // Ids start at 1 and next_id_ only grows, so an id is never reused after drop.
  std::uint64_t create() {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    // The pool is held by shared_ptr, so a request that is still running keeps its own reference
    // after dropClient removes the entry.
    clients_.emplace(id, std::make_shared<platform::HttpConnectionPool>());
    return id;
  }
  std::shared_ptr<platform::HttpConnectionPool> find(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    // An unknown or already dropped id gives nullptr, which request() reports as a client that
    // does not exist.
    return it == clients_.end() ? nullptr : it->second;
  }
  void drop(std::uint64_t id) {
    std::shared_ptr<platform::HttpConnectionPool> gone;
    {
      std::lock_guard lock(mutex_);
      const auto it = clients_.find(id);
      // Dropping an unknown id, or dropping the same id twice, does nothing.
      if (it == clients_.end()) return;
      // The pool is moved into a local, so if this is its last reference it is released when the
      // method returns, after the mutex is unlocked.
      gone = std::move(it->second);
      clients_.erase(it);
    }
    // Requests still running keep their pool until they end.
  }

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<platform::HttpConnectionPool>> clients_;
};

ClientRegistry& registry() {
  // There is one registry for the process, built on first use. Initialisation of a function-local
  // static is thread-safe.
  static ClientRegistry r;
  return r;
}

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::optional<std::uint64_t> client_id(const json& message) {
  const auto it = message.find("client");
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// Reads `options` into a request; returns an error text when it cannot be sent as given.
std::string read_request(const json& options, platform::HttpRequest& req, std::uint64_t& response_type) {
  if (!options.is_object()) return "httpRequest needs an options object";
  const auto url = options.find("url");
  if (url == options.end() || !url->is_string()) return "httpRequest needs a url string";
  req.url = url->get<std::string>();

  if (const auto m = options.find("method"); m != options.end() && !m->is_null()) {
    if (!m->is_string()) return "httpRequest method must be a string";
    std::string method = m->get<std::string>();
    // The method is upper-cased, so "get" becomes "GET". When it is absent or null, req.method
    // keeps its default.
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    req.method = method;
  }
  if (const auto h = options.find("headers"); h != options.end() && h->is_object()) {
    for (const auto& [name, value] : h->items()) {
      std::string text;
      if (value.is_string()) {
        text = value.get<std::string>();
      } else if (value.is_number() || value.is_boolean()) {
        // Numbers and booleans are sent as their JSON text, so 5 becomes "5" and true becomes
        // "true". Arrays, objects and null values are skipped without an error.
        text = value.dump();
      } else {
        continue;
      }
      // The first header that http_header_problem rejects stops the whole request, and its text is
      // returned as the error.
      if (auto problem = platform::http_header_problem(name, text); !problem.empty()) return problem;
      req.headers.emplace_back(name, std::move(text));
    }
  }
  if (const auto b = options.find("body"); b != options.end() && !b->is_null()) {
    if (b->is_string()) {
      req.body = b->get<std::string>();
    } else if (b->is_array()) {
      for (const auto& byte : *b) {
        // This is the same byte rule as in Fs.writeFile: one out-of-range element rejects the
        // body.
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return "httpRequest body array must hold bytes 0 to 255";
        req.body.push_back(static_cast<char>(byte.get<std::uint64_t>()));
      }
    } else {
      return "httpRequest body must be a string or a byte array";
    }
  }
  // A timeout that is not an unsigned number is ignored, and req.timeout keeps its default.
  if (const auto t = options.find("timeout"); t != options.end() && t->is_number_unsigned()) {
    req.timeout = std::chrono::milliseconds(t->get<std::uint64_t>());
  }
  response_type = kJson;
  if (const auto rt = options.find("responseType"); rt != options.end() && !rt->is_null()) {
    // Example: 0 or 4 is rejected, and 2 selects a text response.
    if (!rt->is_number_unsigned() || rt->get<std::uint64_t>() < kJson || rt->get<std::uint64_t>() > kBinary) {
      return "httpRequest responseType must be 1 (JSON), 2 (text) or 3 (binary)";
    }
    response_type = rt->get<std::uint64_t>();
  }
  return {};
}

Outcome request(const json& message) {
  const auto id = client_id(message);
  if (!id) return Outcome::error("httpRequest needs a client id");
  const auto client = registry().find(*id);
  if (!client) return Outcome::error("HTTP client " + std::to_string(*id) + " does not exist");

  platform::HttpRequest req;
  std::uint64_t response_type = kJson;
  const auto options = message.find("options");
  // Missing options become JSON null, which read_request rejects as "needs an options object".
  if (auto problem = read_request(options == message.end() ? json() : *options, req, response_type); !problem.empty()) {
    return Outcome::error(problem);
  }
  // Checked before anything is sent, and again for every redirect.
  if (!config::url_in_http_scope(req.url)) return Outcome::error("url not allowed by the HTTP scope: " + req.url);
  // The fetch is given this check to apply to each redirect target, using the same scope as the
  // initial URL.
  req.redirect_allowed = [](const std::string& next) { return config::url_in_http_scope(next); };

  // client is a shared_ptr, so a dropClient for this id during the fetch does not destroy the pool
  // in use.
  auto result = client->fetch(req);
  if (!result.response) return Outcome::error("Falha na requisição HTTP: " + result.error);
  auto& response = *result.response;

  json answer = json::object();
  answer["url"] = response.url;
  answer["status"] = response.status;
  json headers = json::object();
  json raw_headers = json::object();
  for (const auto& [name, value] : response.headers) {
    // headers uses lower-cased names. rawHeaders keeps each name as received, with all of its
    // values in an array.
    const std::string key = lower(name);
    // Repeated headers combine into one comma-separated value, as HTTP allows.
    if (headers.contains(key)) {
      // Example: "Set-Cookie: a" followed by "set-cookie: b" gives headers["set-cookie"] = "a, b".
      headers[key] = headers[key].get<std::string>() + ", " + value;
    } else {
      headers[key] = value;
    }
    // push_back on a member that does not exist yet turns it into an array first.
    raw_headers[name].push_back(value);
  }
  answer["headers"] = std::move(headers);
  answer["rawHeaders"] = std::move(raw_headers);

  switch (response_type) {
    case kJson:
      // An empty body gives data null instead of a parse failure.
      if (response.body.empty()) {
        answer["data"] = nullptr;
      } else {
        // With exceptions disabled, invalid JSON comes back as a discarded value instead of
        // throwing.
        json data = json::parse(response.body, nullptr, false);
        if (data.is_discarded()) return Outcome::error("response body is not valid JSON (status " + std::to_string(response.status) + ")");
        answer["data"] = std::move(data);
      }
      return Outcome::value(answer);
    case kText:
      answer["data"] = std::move(response.body);
      return Outcome::value(answer);
    default: {
      // Chunk bodies of up to 1 MiB: written straight into the result text, never as a JSON value per byte.
      std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
      // Removes the object's closing brace so that data can be appended as one more member. answer
      // always holds url, so the leading comma is valid.
      text.pop_back();
      text += ",\"data\":";
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(response.body.data());
      append_byte_array_json(text, std::span<const std::uint8_t>(bytes, response.body.size()));
      text.push_back('}');
      return Outcome::raw_json(std::move(text));
    }
  }
}

}  // namespace

Outcome http(ServiceContext& ctx) {
  const std::string cmd = ctx.message["cmd"].get<std::string>();
  // The new client's id is returned directly as the value.
  if (cmd == "createClient") return Outcome::value(registry().create());
  if (cmd == "httpRequest") return request(ctx.message);
  if (cmd == "dropClient") {
    const auto id = client_id(ctx.message);
    if (!id) return Outcome::error("dropClient needs a client id");
    // null is returned whether or not the id existed.
    registry().drop(*id);
    return Outcome::null();
  }
  return Outcome::error("unknown Http operation " + cmd);
}

}  // namespace updater::services
