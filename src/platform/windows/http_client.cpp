/*
 * Carries out HTTP requests over WinHTTP, as whole-body fetches and as streams handed to caller
 * handlers. Each request goes through send, which checks headers, splits the URL, opens connection
 * and request handles with redirect, decompression and timeout options, and reads status, headers
 * and final address into an Exchange; receive_body then pulls the body in pieces and flags one cut
 * short against its Content-Length. fetch_on follows redirects itself when the request gives
 * redirect_allowed, vetting every hop. Metered streams wait on the shared HttpMeter before each
 * piece. Plain fetches and streams share one process-wide session; each HttpConnectionPool opens
 * its own.
 */
#include "platform/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "platform/http_failure.h"
#include "platform/http_meter.h"
#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace updater::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Redirect chains longer than this end with an error, as browsers do.
constexpr DWORD kMaxRedirects = 10;

// Windows 8.1's decoding of gzip and deflate answers; older mingw-w64 headers lack the names.
#ifndef WINHTTP_OPTION_DECOMPRESSION
#define WINHTTP_OPTION_DECOMPRESSION 118
#endif
#ifndef WINHTTP_DECOMPRESSION_FLAG_ALL
#define WINHTTP_DECOMPRESSION_FLAG_ALL 0x00000003
#endif

// Names are compared case-insensitively; the length test skips lowering any name that is not 16
// characters, the length of "content-encoding". A value of "identity" means no coding and does not
// count.
bool has_content_encoding(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (name.size() != 16) continue;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "content-encoding" && value != "identity") return true;
  }
  return false;
}

// Owns one WinHTTP handle and closes it on destruction; not copyable, so each handle is closed
// once. In Exchange the request is declared after the connection, so it closes first.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != nullptr) ::WinHttpCloseHandle(h);
  }
};

// WinHTTP's own codes (12001 and up) have their messages in winhttp.dll, not in the system table.
std::string winhttp_error_text(DWORD code) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     ::GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string msg;
    if (n > 0 && buffer != nullptr) msg = windows::to_utf8(std::wstring_view(buffer, n));
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!msg.empty() && (msg.back() == ' ' || msg.back() == '\n' || msg.back() == '\r' || msg.back() == '\t')) msg.pop_back();
    if (!msg.empty()) return msg + " (os error " + std::to_string(code) + ")";
    // Fallback texts for two frequent codes when winhttp.dll yields no message.
    if (code == ERROR_WINHTTP_TIMEOUT) return "operation timed out (os error " + std::to_string(code) + ")";
    if (code == ERROR_WINHTTP_CANNOT_CONNECT) return "could not connect to server (os error " + std::to_string(code) + ")";
  }
  return os_error_text(static_cast<int>(code));
}

// Sorts WinHTTP codes into the broad kinds http_failure_text words for the player; any code not
// listed becomes Other.
HttpFailure failure_kind(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return HttpFailure::Refused;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return HttpFailure::NameNotFound;
    case ERROR_WINHTTP_TIMEOUT:
      return HttpFailure::TimedOut;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return HttpFailure::Dropped;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return HttpFailure::Certificate;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return HttpFailure::Tls;
    default:
      return HttpFailure::Other;
  }
}

// The player's text of WinHTTP's failure `code` at `url`; its own message goes to the failure log.
std::string transport_failure(DWORD code, const std::string& url) {
  return http_failure_text(failure_kind(code), url, winhttp_error_text(code));
}

std::string last_winhttp_error(const std::string& url) {
  return transport_failure(::GetLastError(), url);
}

// One session for the process: WinHTTP keeps its connections per session and reuses them.
HINTERNET shared_session() {
  // Built once, on first use, by a function-local static; TLS 1.2 is enabled, and 1.3 too where
  // the headers define it. A failed WinHttpOpen leaves it null for the life of the process, and
  // every send then fails at its null check.
  static const HINTERNET session = [] {
    HINTERNET s = ::WinHttpOpen(L"updater", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (s != nullptr) {
      DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
      protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
      ::WinHttpSetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    return s;
  }();
  return session;
}

// Only leading spaces and tabs are cut in front; behind, CR and LF go as well.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The header block as received ("HTTP/1.1 200 OK\r\nName: value\r\n..."), status line skipped.
HttpHeaders parse_headers(std::string_view block) {
  HttpHeaders out;
  bool first = true;
  while (!block.empty()) {
    const auto end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (first) {
      first = false;
      continue;
    }
    if (line.empty()) continue;
    // A line starting with space or tab continues the previous header's value and is joined with
    // one space: "X-A: 1" followed by "  2" gives X-A = "1 2".
    if ((line.front() == ' ' || line.front() == '\t') && !out.empty()) {
      out.back().second.push_back(' ');
      out.back().second.append(trim_ows(line));
      continue;
    }
    const auto colon = line.find(':');
    // Lines without a colon are dropped; the blank line ending the block was skipped above.
    if (colon == std::string_view::npos) continue;
    out.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
  }
  return out;
}

std::wstring query_wide(HINTERNET request, DWORD what) {
  // Two calls: the first, without a buffer, only learns the size in bytes; any other failure, or a
  // zero size, gives an empty result. The second call rewrites the size without the terminator, so
  // the resize trims it.
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring out(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &size, WINHTTP_NO_HEADER_INDEX)) return {};
  out.resize(size / sizeof(wchar_t));
  return out;
}

std::string final_url(HINTERNET request, const std::string& fallback) {
  // The address after any redirects WinHTTP followed, or the caller's address when it cannot be
  // read; terminating nulls counted in the size are stripped.
  DWORD size = 0;
  ::WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
  if (size == 0) return fallback;
  std::wstring url(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return fallback;
  url.resize(size / sizeof(wchar_t));
  while (!url.empty() && url.back() == L'\0') url.pop_back();
  return windows::to_utf8(url);
}

// The address a Location value leads to, seen from `base`.
std::string resolve_location(const std::string& base, const std::string& location) {
  if (location.starts_with("http://") || location.starts_with("https://")) return location;
  const auto scheme_end = base.find("://");
  if (scheme_end == std::string::npos) return location;
  if (location.starts_with("//")) return base.substr(0, scheme_end + 1) + location;
  const auto path_start = base.find('/', scheme_end + 3);
  const std::string origin = path_start == std::string::npos ? base : base.substr(0, path_start);
  if (location.starts_with("/")) return origin + location;
  // A base without a path counts as "/"; its query and fragment are cut before the last segment is
  // replaced.
  std::string path = path_start == std::string::npos ? "/" : base.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// One request and its answer: the two handles, and the head that send fills in for receive_body
// and the callers; url is the final address.
struct Exchange {
  Handle connection;
  Handle request;
  long status = 0;
  std::string url;
  HttpHeaders headers;
  // The announced body length, when the answer has a body and announces it.
  std::optional<std::uint64_t> expected_length;
};

// Only an all-digit value counts; any other character gives nothing, so the body goes unchecked.
// The first Content-Length decides, and an empty value gives 0.
std::optional<std::uint64_t> announced_length(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (_stricmp(name.c_str(), "Content-Length") != 0) continue;
    std::uint64_t n = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
  }
  return std::nullopt;
}

// Sends one request and waits for the answer's head. Returns an error text, "" on success.
std::string send(HINTERNET session, const HttpRequest& req, const std::string& url, const std::string& method,
                 const std::string& body, bool follow, Exchange& x) {
  // Headers are checked before any handle is opened, so a rejected header costs no connection.
  for (const auto& [name, value] : req.headers) {
    if (auto problem = http_header_problem(name, value); !problem.empty()) return problem;
  }
  if (session == nullptr) return last_winhttp_error(url);
  const std::wstring wide_url = windows::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with no buffer makes WinHttpCrackUrl point each part into wide_url instead of
  // copying it, so wide_url must live until host and target are built.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) return "invalid URL: " + url;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return "unsupported protocol: " + url;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query goes back after the path, as WinHttpOpenRequest takes them together; an address with
  // neither becomes "/".
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  x.connection.h = ::WinHttpConnect(session, host.c_str(), parts.nPort, 0);
  if (x.connection.h == nullptr) return last_winhttp_error(url);
  const std::wstring wide_method = windows::to_wide(method);
  x.request.h = ::WinHttpOpenRequest(x.connection.h, wide_method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (x.request.h == nullptr) return last_winhttp_error(url);

  // When fetch_on vets redirects itself, WinHTTP must follow none, so every 3xx reaches it;
  // otherwise WinHTTP follows up to kMaxRedirects, never from HTTPS to HTTP.
  DWORD policy = follow ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  ::WinHttpSetOption(x.request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD max_redirects = kMaxRedirects;
  ::WinHttpSetOption(x.request.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects, sizeof max_redirects);
  // WinHTTP keeps no cookies and answers no authentication challenges on its own for this request.
  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  ::WinHttpSetOption(x.request.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  if (req.decode_content) {
    // WinHTTP then sends "Accept-Encoding: gzip, deflate" and hands over the decoded body.
    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
    ::WinHttpSetOption(x.request.h, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
  }
  if (req.timeout) {
    // The one timeout serves resolving, connecting, sending and receiving alike, capped at
    // INT32_MAX ms; receive_body also applies it as a deadline for the whole body.
    const int ms = static_cast<int>(std::min<long long>(req.timeout->count(), INT32_MAX));
    ::WinHttpSetTimeouts(x.request.h, ms, ms, ms, ms);
  }

  std::wstring header_block;
  for (const auto& [name, value] : req.headers) {
    // Values may hold bytes 0x80 to 0xFF; each goes out as the character of that code.
    std::wstring line = windows::to_wide(name) + L": ";
    for (const char c : value) line.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    header_block += line + L"\r\n";
  }
  // The body goes out within this call, its size given both as the data length and as the total
  // length.
  const BOOL sent = ::WinHttpSendRequest(x.request.h, header_block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_block.c_str(),
                                         static_cast<DWORD>(header_block.size()),
                                         body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                                         static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0);
  // A failure to send or to read the answer's head ends here with the player's text for WinHTTP's
  // code.
  if (!sent || !::WinHttpReceiveResponse(x.request.h, nullptr)) return last_winhttp_error(url);

  DWORD status = 0;
  DWORD size = sizeof status;
  ::WinHttpQueryHeaders(x.request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                        &size, WINHTTP_NO_HEADER_INDEX);
  x.status = static_cast<long>(status);
  x.headers = parse_headers(windows::to_utf8(query_wide(x.request.h, WINHTTP_QUERY_RAW_HEADERS_CRLF)));
  x.url = final_url(x.request.h, url);
  // Answers to HEAD, 204, 304 and 1xx carry no body, so no length is expected of them.
  const bool bodiless = method == "HEAD" || x.status == 204 || x.status == 304 || (x.status >= 100 && x.status < 200);
  // A compressed answer's Content-Length counts the compressed bytes, not the decoded ones handed on.
  if (!bodiless && !(req.decode_content && has_content_encoding(x.headers))) x.expected_length = announced_length(x.headers);
  return {};
}

// Hands the body to `on_body` piece by piece until it ends, a handler stops it or the deadline passes.
std::string receive_body(Exchange& x, const std::function<bool(std::string_view)>& on_body, bool& stopped,
                         std::optional<Clock::time_point> deadline) {
  // One 64 KiB buffer is reused; each piece handed on is a view into it, valid only during the
  // handler call.
  std::string buffer(64 * 1024, '\0');
  std::uint64_t received = 0;
  for (;;) {
    DWORD got = 0;
    if (!::WinHttpReadData(x.request.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return last_winhttp_error(x.url);
    if (got == 0) {
      // WinHTTP ends a body that the server cut short as if it were whole; the announced length tells.
      if (x.expected_length && received < *x.expected_length) {
        return http_failure_text(HttpFailure::Dropped, x.url,
                                 "connection closed with " + std::to_string(*x.expected_length - received) + " bytes remaining to read");
      }
      return {};
    }
    received += got;
    bool go_on = true;
    try {
      // A handler that throws stops the transfer like one returning false: stopped is set and no
      // error is reported.
      if (on_body) go_on = on_body(std::string_view(buffer.data(), got));
    } catch (...) {
      go_on = false;
    }
    if (!go_on) {
      stopped = true;
      return {};
    }
    // The deadline is checked after each piece has been handed on: with 30 s, a piece arriving at
    // 31 s is still delivered, then the body ends with a timeout failure.
    if (deadline && Clock::now() > *deadline) return transport_failure(ERROR_WINHTTP_TIMEOUT, x.url);
  }
}

std::optional<Clock::time_point> deadline_of(const HttpRequest& req) {
  if (!req.timeout) return std::nullopt;
  return Clock::now() + *req.timeout;
}

HttpResult fetch_on(HINTERNET session, const HttpRequest& req) {
  HttpResult out;
  // With redirect_allowed set, the caller judges every redirect, so send asks WinHTTP to follow
  // none.
  const bool vet = static_cast<bool>(req.redirect_allowed);
  // One deadline for the whole fetch, across every hop and the body.
  const auto deadline = deadline_of(req);
  std::string url = req.url;
  std::string method = req.method;
  std::string request_body = req.body;
  for (DWORD hop = 0;; ++hop) {
    Exchange x;
    if (auto error = send(session, req, url, method, request_body, !vet, x); !error.empty()) {
      out.error = error;
      return out;
    }
    std::string location;
    // Matched case-insensitively; the last Location header wins.
    for (const auto& [name, value] : x.headers) {
      if (_stricmp(name.c_str(), "Location") == 0) location = value;
    }
    // A 3xx without Location is a final answer, and its body is returned.
    if (vet && x.status >= 300 && x.status < 400 && !location.empty()) {
      // E.g. at hop 10 the eleventh answer redirects again, which would be the eleventh redirect,
      // over kMaxRedirects, so the fetch fails.
      if (hop + 1 > kMaxRedirects) {
        out.error = "redirecionamentos demais";
        return out;
      }
      // Resolved against the current address, not the first, so relative locations work across
      // hops.
      url = resolve_location(url, location);
      if (!req.redirect_allowed(url)) {
        out.error = "redirecionamento para " + url + " não permitido";
        return out;
      }
      // The usual rewriting: 303 always, 301 and 302 for POST, turn into a GET without a body.
      if (x.status == 303 || ((x.status == 301 || x.status == 302) && method == "POST")) {
        if (method != "HEAD") method = "GET";
        request_body.clear();
      }
      // The next hop opens a new connection and request; this hop's handles close with its
      // Exchange at the end of the iteration.
      continue;
    }
    std::string body;
    bool stopped = false;
    // Every piece is appended, so the whole answer is held in memory.
    if (auto error = receive_body(x, [&](std::string_view piece) { body.append(piece); return true; }, stopped, deadline);
        !error.empty()) {
      out.error = error;
      return out;
    }
    // The final address reflects the redirects WinHTTP followed; hops fetch_on vetted are already
    // in url.
    out.response = HttpResponse{x.status, std::move(x.url), std::move(x.headers), std::move(body)};
    return out;
  }
}

}  // namespace

HttpResult http_fetch(const HttpRequest& request) {
  // Uses the process-wide session, so its connections are shared with streams and other plain
  // fetches.
  return fetch_on(shared_session(), request);
}

HttpStreamResult http_stream(const HttpRequest& request, const HttpStreamHandlers& handlers) {
  HttpStreamResult result;
  auto& meter = HttpMeter::shared();
  // A paused meter refuses a metered transfer before any connection is made.
  if (request.metered && meter.paused()) {
    result.paused = true;
    return result;
  }
  Exchange x;
  // Here send lets WinHTTP follow redirects itself.
  if (auto error = send(shared_session(), request, request.url, request.method, request.body, true, x); !error.empty()) {
    result.error = error;
    return result;
  }
  // Tells the caller a head arrived, even if the handlers then stop or the body fails.
  result.responded = true;
  const HttpResponseHead head{x.status, x.url, x.headers};
  bool go_on = true;
  try {
    // A throwing on_response counts as a stop, as in receive_body.
    if (handlers.on_response) go_on = handlers.on_response(head);
  } catch (...) {
    go_on = false;
  }
  if (!go_on) {
    result.stopped = true;
    return result;
  }
  if (!request.metered) {
    // Unmetered: pieces go straight to on_body.
    result.error = receive_body(x, handlers.on_body, result.stopped, deadline_of(request));
    return result;
  }
  // Each piece waits for room in the shared rate on this transfer's own thread; a pause ends it.
  const auto metered_body = [&](std::string_view piece) {
    // Sleeps at most 100 ms at a time, so a pause is noticed within that even when the meter's
    // wait is longer.
    while (!meter.paused() && !meter.admit(piece.size())) {
      std::this_thread::sleep_for(std::min<HttpMeter::Clock::duration>(meter.wait(), std::chrono::milliseconds(100)));
    }
    // The pause is recorded here and false returned, which receive_body turns into stopped.
    if (meter.paused()) {
      result.paused = true;
      return false;
    }
    return !handlers.on_body || handlers.on_body(piece);
  };
  result.error = receive_body(x, metered_body, result.stopped, deadline_of(request));
  // A pause is reported as paused alone, not as a stop by the handlers.
  if (result.paused) result.stopped = false;
  return result;
}

// WinHTTP pools the connections of a session itself; the pool is its own session.
struct HttpConnectionPool::Impl {
  // Closed with the pool, which ends its pooled connections.
  Handle session;
};

HttpConnectionPool::HttpConnectionPool() : impl_(std::make_unique<Impl>()) {
  // A failed open leaves the handle null, and each fetch then fails at send's null check.
  impl_->session.h = ::WinHttpOpen(L"updater", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

HttpConnectionPool::~HttpConnectionPool() = default;

HttpResult HttpConnectionPool::fetch(const HttpRequest& request) {
  return fetch_on(impl_->session.h, request);
}

// WinHTTP keeps its own pool of connections per session, so the shared form needs nothing more.
HttpResult http_fetch_shared(const HttpRequest& request) {
  return http_fetch(request);
}

}  // namespace updater::platform
