// The host's HTTP client (libcurl on Linux, WinHTTP on Windows). TLS through the system's
// certificate store, redirects followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // When set, every address a redirect leads to must pass it, else the request ends with an error before
  // anything is sent there. When absent, redirects are followed freely.
  std::function<bool(const std::string& url)> redirect_allowed;
  // A game download: streamed through the shared limits of HttpMeter (the total rate, the pause).
  bool metered = false;
  // Asks for a compressed answer (Accept-Encoding with every encoding the client decodes: gzip and
  // deflate everywhere, brotli and zstd where libcurl has them) and hands over the decoded body. Off
  // for byte ranges and game files, whose bytes are counted and hashed as the server holds them.
  bool decode_content = false;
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

// As http_fetch, but carried by the thread of the streamed transfers (http_stream), over the connections
// they keep open: a HEAD before a download reuses a connection that an earlier download left, and leaves
// it to the download's GET, as a browser or curl would.
HttpResult http_fetch_shared(const HttpRequest& request);

// The standard reason phrase of a status code ("Not Found"), or "" when unknown.
std::string http_reason_phrase(long status);

// Why a header cannot be sent ("" when it can): the name must be an HTTP token, the value may hold
// horizontal tab, 0x20 to 0x7E and 0x80 to 0xFF only.
std::string http_header_problem(std::string_view name, std::string_view value);

// Streaming: the body reaches the caller piece by piece as the network delivers it, never whole.
struct HttpResponseHead {
  long status = 0;
  std::string url;
  HttpHeaders headers;
};

struct HttpStreamHandlers {
  // Once, when the final answer's status and headers are in: before its first body byte, or at the end
  // when it has no body. Returning false stops the transfer.
  std::function<bool(const HttpResponseHead&)> on_response;
  // Each piece of the body. Returning false stops the transfer.
  std::function<bool(std::string_view piece)> on_body;
};

struct HttpStreamResult {
  bool responded = false;  // on_response ran
  bool stopped = false;    // a handler stopped the transfer
  std::string error;       // transport failure text; "" when the transfer completed or a handler stopped it
  bool paused = false;     // a metered transfer ended by HttpMeter's pause (no error); what arrived stands
};

HttpStreamResult http_stream(const HttpRequest& request, const HttpStreamHandlers& handlers);

// Keeps the handles of finished requests, and with them their open connections, for later requests.
// Thread-safe; concurrent requests each take their own handle.
class HttpConnectionPool {
 public:
  HttpConnectionPool();
  ~HttpConnectionPool();
  HttpConnectionPool(const HttpConnectionPool&) = delete;
  HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

  HttpResult fetch(const HttpRequest& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace updater::platform
