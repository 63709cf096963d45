// The host's HTTP client (libcurl on Linux; WinHTTP on Windows later). TLS through the system's
// certificate store, redirects followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace updater::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // No limit when absent.
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
  long status = 0;
  std::string url;      // final address after redirects
  HttpHeaders headers;  // as received, in order (of the final response)
  std::string body;
};

struct HttpResult {
  std::optional<HttpResponse> response;  // set when a response arrived
  std::string error;                     // transport failure text otherwise
};

// Sends a request and collects the whole answer. Any status counts as a response.
HttpResult http_fetch(const HttpRequest& request);

// The standard reason phrase of a status code ("Not Found"), or "" when unknown.
std::string http_reason_phrase(long status);

}  // namespace updater::platform
