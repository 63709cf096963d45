#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/config.h"
#include "platform/http_failure.h"
#include "platform/http_meter.h"

namespace updater::platform {

namespace {

// Redirect chains longer than this end with an error, as browsers do.
constexpr long kMaxRedirects = 10;
// Body pieces reach the handlers in at most this many bytes (libcurl's default read size).
constexpr std::size_t kPieceSize = 16384;
// Streamed transfers read the socket in blocks this large: with a hundred downloads on one thread,
// 16 KiB reads cost six times the system calls and loop turns that curl's own tool spends (it reads
// 100 KiB at a time).
constexpr long kStreamBufferSize = 128 * 1024;
// Finished handles kept per pool; more than this are closed.
constexpr std::size_t kMaxIdleHandles = 16;
// Bytes of a streamed transfer received but not yet through its handlers; beyond this the transfer
// waits for its caller (libcurl keeps the piece and stops reading that socket).
constexpr std::size_t kMaxQueuedBytes = 512 * 1024;
// The caller of a streamed transfer is woken when this much waits for it, when kWakeInterval has passed
// since it was last woken, and at the end: not for each piece, so a small file costs its caller one
// wake-up, and a hundred transfers at once do not keep a hundred threads trading places.
constexpr std::size_t kWakeBytes = 256 * 1024;
constexpr auto kWakeInterval = std::chrono::milliseconds(50);
// Handles of finished streamed transfers kept for the next ones (their buffers and settings made).
constexpr std::size_t kMaxIdleStreamHandles = 128;

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  const HttpStreamHandlers* handlers = nullptr;
  HttpResponseHead head;
  bool responded = false;
  bool stopped = false;
  // Metered transfers: held while the shared rate has no room, ended by the shared pause.
  bool metered = false;
  bool held = false;
  bool paused = false;

  // Transfers on the stream engine: its thread only receives; the pieces go to the caller's thread,
  // which runs the handlers (writing, hashing) beside it. `head` and `responded` are the engine's;
  // the caller gets the answer's head with the first piece.
  struct Handover {
    std::mutex mutex;
    std::condition_variable ready;
    std::string bytes;  // received, in order, not yet taken by the caller
    std::optional<HttpResponseHead> head;
    std::chrono::steady_clock::time_point woken = std::chrono::steady_clock::now();
    bool wake = false;  // the caller has been told to take the bytes
    bool full = false;  // the engine held the transfer for want of room in the queue
    bool done = false;
    CURLcode rc = CURLE_OK;
  };
  std::unique_ptr<Handover> handover;
  // Set by the caller when a handler stopped the transfer; the engine ends it at its next piece.
  std::atomic<bool> caller_stopped{false};
};

// A metered transfer whose piece found no room in the shared rate waits its turn here (engine thread).
void hold(Transfer& t);

// The answer's status and final address, read once its body starts (or it ends).
void capture_head(Transfer& t) {
  t.responded = true;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &t.head.status);
  char* url = nullptr;
  if (curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) t.head.url = url;
}

bool tell_response(Transfer& t, const HttpResponseHead& head) {
  try {
    if (t.handlers->on_response && !t.handlers->on_response(head)) t.stopped = true;
  } catch (...) {
    // Nothing may unwind through libcurl; a failing handler stops its transfer.
    t.stopped = true;
  }
  return !t.stopped;
}

bool deliver_head(Transfer& t) {
  if (t.responded) return !t.stopped;
  capture_head(t);
  return tell_response(t, t.head);
}

void deliver_body(Transfer& t, const char* data, std::size_t len) {
  try {
    // Handed on in pieces of at most libcurl's default read size, whatever the buffer: callers count
    // their progress rhythm on the pieces as a 16 KiB read would give them.
    for (std::size_t at = 0; at < len && !t.stopped; at += kPieceSize) {
      const std::string_view piece(data + at, std::min(kPieceSize, len - at));
      if (t.handlers->on_body && !t.handlers->on_body(piece)) t.stopped = true;
    }
  } catch (...) {
    t.stopped = true;
  }
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer or a redirect hop came before; only the last answer's
    // headers count.
    t.head.headers.clear();
    return len;
  }
  if (line.empty()) return len;
  if ((line.front() == ' ' || line.front() == '\t') && !t.head.headers.empty()) {
    auto& value = t.head.headers.back().second;
    value.push_back(' ');
    value.append(trim_ows(line));
    return len;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  t.head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
  return len;
}

// Engine thread: the piece goes to the caller's queue, or waits in libcurl while the queue is full.
std::size_t hand_over_piece(Transfer& t, const char* data, std::size_t len) {
  if (t.caller_stopped.load()) return 0;
  auto& h = *t.handover;
  std::lock_guard lock(h.mutex);
  if (h.bytes.size() >= kMaxQueuedBytes) {
    h.full = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!t.responded) {
    capture_head(t);
    h.head = t.head;
  }
  h.bytes.append(data, len);
  if (!h.wake) {
    const auto now = std::chrono::steady_clock::now();
    if (h.bytes.size() >= kWakeBytes || now - h.woken >= kWakeInterval) {
      h.wake = true;
      h.woken = now;
      h.ready.notify_one();
    }
  }
  return len;
}

std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  if (t.metered) {
    auto& meter = HttpMeter::shared();
    if (meter.paused()) {
      t.paused = true;
      return 0;
    }
    // libcurl keeps the piece and hands it over again once the transfer is let go on.
    if (!meter.admit(len)) {
      hold(t);
      return CURL_WRITEFUNC_PAUSE;
    }
  }
  if (t.handover) return hand_over_piece(t, data, len);
  if (!deliver_head(t)) return 0;
  deliver_body(t, data, len);
  return t.stopped ? 0 : len;
}

// Sets every option of one request on a fresh (or reset) handle. Returns an error text when the
// request cannot be sent as given.
std::string configure(CURL* h, const HttpRequest& req, const std::string& url, const std::string& method,
                      const std::string& body, bool follow, HeaderList& headers, Transfer& t, char* errbuf) {
  for (const auto& [name, value] : req.headers) {
    if (auto problem = http_header_problem(name, value); !problem.empty()) return problem;
    // "Name:" alone would make libcurl drop the header; "Name;" sends it with an empty value.
    headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!body.empty()) headers.add("Expect:");

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Test builds may trust a run's own certificate; a reset handle forgets it, so it is set every time.
  static const std::string extra_ca = config::extra_ca_bundle();
  if (!extra_ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, extra_ca.c_str());
  if (req.timeout) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout->count()));
  } else {
    // Without a deadline of its own, a request still ends when its server falls silent: after 30 s in
    // which no byte arrived, or 60 s of trying to connect, as WinHTTP's default receive and connect
    // timeouts end it on Windows. A transfer held by the download pause or the rate cap is paused in
    // libcurl, which leaves paused transfers out of this check.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  }
  // "" offers every encoding this libcurl was built with and decodes the answer before it is handed on.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, req.decode_content ? "" : nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_piece);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (!body.empty() || method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  }
  return {};
}

// Runs the transfers of streamed bodies, all of them, on one thread over one multi handle, the way a
// single event loop would. A hundred large downloads at once then cost one busy thread instead of a
// hundred, so the commands that arrive meanwhile still find a free processor. Each transfer keeps its own
// handle; its caller sleeps until the transfer ends, and its callbacks run on the engine's thread.
class StreamEngine {
 public:
  static StreamEngine& instance() {
    // Never destroyed: downloads may still be under way when the process ends.
    static StreamEngine* engine = new StreamEngine();
    return *engine;
  }

  // Runs the transfer; its handlers run here, on the caller's thread, as its pieces arrive.
  CURLcode run(CURL* h, Transfer& t) {
    t.handover = std::make_unique<Transfer::Handover>();
    auto& ho = *t.handover;
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back({h, &t});
    }
    curl_multi_wakeup(multi_);
    bool delivered_head = false;
    // The bytes taken from the engine; the two buffers trade places, so neither is made anew per turn.
    std::string taken;
    for (;;) {
      std::optional<HttpResponseHead> head;
      bool done = false;
      bool resume = false;
      {
        std::unique_lock lock(ho.mutex);
        ho.ready.wait(lock, [&] { return ho.wake || ho.done; });
        taken.swap(ho.bytes);
        ho.wake = false;
        if (!delivered_head && ho.head) head = std::move(ho.head);
        done = ho.done;
        resume = ho.full && !done;
        ho.full = false;
      }
      // The queue is empty again: the engine may go on receiving while these bytes are handled.
      if (resume) {
        {
          std::lock_guard lock(mutex_);
          resumed_.push_back(h);
        }
        curl_multi_wakeup(multi_);
      }
      if (!taken.empty() && !t.stopped) {
        // The engine keeps writing its own head (trailers); the handlers get the copy made with
        // the first bytes.
        if (head && !delivered_head) {
          delivered_head = true;
          tell_response(t, *head);
        }
        if (!t.stopped) deliver_body(t, taken.data(), taken.size());
      }
      taken.clear();
      if (t.stopped) t.caller_stopped = true;
      // Once done, the engine has let go of `t`: its head and flags are the caller's to read.
      if (done) return ho.rc;
    }
  }

  // Engine thread only (from a transfer's callback).
  void hold(Transfer& t) {
    if (t.held) return;
    t.held = true;
    held_.push_back(t.handle);
  }

 private:
  struct Entry {
    CURL* handle;
    Transfer* transfer;
  };

  StreamEngine() : multi_(curl_multi_init()) {
    HttpMeter::shared().on_change([this] { curl_multi_wakeup(multi_); });
    thread_ = std::thread([this] { loop(); });
    thread_.detach();
  }

  static void hand_back(Transfer& t, CURLcode rc) {
    auto& ho = *t.handover;
    std::lock_guard lock(ho.mutex);
    ho.rc = rc;
    ho.done = true;
    ho.ready.notify_one();
  }

  void finish(std::map<CURL*, Entry>::iterator it, CURLcode rc) {
    curl_multi_remove_handle(multi_, it->first);
    Transfer* t = it->second.transfer;
    active_.erase(it);
    hand_back(*t, rc);
  }

  // The pause ends every metered transfer at once; what each received stays with its caller.
  void end_paused() {
    for (auto it = active_.begin(); it != active_.end();) {
      const auto next = std::next(it);
      if (it->second.transfer->metered) {
        it->second.transfer->paused = true;
        finish(it, CURLE_ABORTED_BY_CALLBACK);
      }
      it = next;
    }
  }

  // Lets held transfers go on, longest held first, for as long as the shared rate has room; each may
  // take in what libcurl kept for it at once, and be held again.
  void release_held() {
    auto& meter = HttpMeter::shared();
    for (std::size_t n = held_.size(); n > 0 && meter.wait() == HttpMeter::Clock::duration::zero(); --n) {
      CURL* h = held_.front();
      held_.pop_front();
      const auto it = active_.find(h);
      if (it == active_.end() || !it->second.transfer->held) continue;
      it->second.transfer->held = false;
      curl_easy_pause(h, CURLPAUSE_CONT);
    }
  }

  void loop() {
    auto& meter = HttpMeter::shared();
    std::vector<CURL*> resuming;
    for (;;) {
      const bool paused = meter.paused();
      {
        std::lock_guard lock(mutex_);
        for (auto& e : incoming_) {
          if (paused && e.transfer->metered) {
            e.transfer->paused = true;
            hand_back(*e.transfer, CURLE_ABORTED_BY_CALLBACK);
          } else if (curl_multi_add_handle(multi_, e.handle) == CURLM_OK) {
            active_.emplace(e.handle, e);
          } else {
            hand_back(*e.transfer, CURLE_FAILED_INIT);
          }
        }
        incoming_.clear();
        resuming.swap(resumed_);
      }
      // Transfers whose callers made room again; one still held by the rate stays held.
      for (CURL* h : resuming) {
        const auto it = active_.find(h);
        if (it != active_.end() && !it->second.transfer->held) curl_easy_pause(h, CURLPAUSE_CONT);
      }
      resuming.clear();
      if (paused) end_paused();
      release_held();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        const auto it = active_.find(msg->easy_handle);
        const CURLcode rc = msg->data.result;
        if (it != active_.end()) {
          finish(it, rc);
        } else {
          curl_multi_remove_handle(multi_, msg->easy_handle);
        }
      }
      // Held transfers wake the loop when the bucket has room again; otherwise sockets and wake-ups do.
      int timeout_ms = 1000;
      if (!held_.empty()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(meter.wait()).count();
        timeout_ms = static_cast<int>(std::clamp<long long>(wait, 1, 1000));
      }
      curl_multi_poll(multi_, nullptr, 0, timeout_ms, nullptr);
    }
  }

  CURLM* multi_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Entry> incoming_;
  std::vector<CURL*> resumed_;
  // Engine thread only.
  std::map<CURL*, Entry> active_;
  std::deque<CURL*> held_;
};

void hold(Transfer& t) { StreamEngine::instance().hold(t); }

HttpFailure failure_kind(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::NameNotFound;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return HttpFailure::Dropped;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
      return HttpFailure::Tls;
    default:
      return HttpFailure::Other;
  }
}

// One request on `h`, redirects handled by libcurl when `follow`; on the stream engine when `engine`.
HttpStreamResult perform(CURL* h, const HttpRequest& req, const std::string& url, const std::string& method,
                         const std::string& body, bool follow, const HttpStreamHandlers& handlers,
                         HttpResponseHead* head_out, bool engine = false) {
  HttpStreamResult result;
  HeaderList headers;
  Transfer t;
  t.handle = h;
  t.handlers = &handlers;
  t.metered = engine && req.metered;
  char errbuf[CURL_ERROR_SIZE] = {0};
  if (auto problem = configure(h, req, url, method, body, follow, headers, t, errbuf); !problem.empty()) {
    result.error = problem;
    return result;
  }
  if (engine) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kStreamBufferSize);
  const CURLcode rc = engine ? StreamEngine::instance().run(h, t) : curl_easy_perform(h);
  if (rc == CURLE_OK) deliver_head(t);
  result.responded = t.responded;
  result.stopped = t.stopped;
  result.paused = t.paused;
  if (rc != CURLE_OK && !t.stopped && !t.paused) {
    result.error = http_failure_text(failure_kind(rc), url, errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rc));
  }
  if (head_out) *head_out = std::move(t.head);
  return result;
}

CURL* new_handle() {
  ensure_curl_initialised();
  return curl_easy_init();
}

// The easy handles of the stream engine's transfers, kept when a transfer ends and reset for the next:
// ten thousand small files do not each make and tear down a handle and its receive buffer.
class StreamHandles {
 public:
  static CURL* take() {
    auto& self = shared();
    {
      std::lock_guard lock(self.mutex_);
      if (!self.idle_.empty()) {
        CURL* h = self.idle_.back();
        self.idle_.pop_back();
        // Forgets the options of the last request; the handle's buffers stay.
        curl_easy_reset(h);
        return h;
      }
    }
    return new_handle();
  }

  static void give_back(CURL* h) {
    auto& self = shared();
    {
      std::lock_guard lock(self.mutex_);
      if (self.idle_.size() < kMaxIdleStreamHandles) {
        self.idle_.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h);
  }

 private:
  static StreamHandles& shared() {
    // Never destroyed: transfers may still be under way when the process ends.
    static StreamHandles* handles = new StreamHandles();
    return *handles;
  }

  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

// Collects the whole answer on `h`; follows redirects itself when the request vets them. On the stream
// engine when `engine`.
HttpResult fetch_on(CURL* h, const HttpRequest& req, bool engine = false) {
  HttpResult out;
  std::string body;
  HttpStreamHandlers handlers;
  handlers.on_body = [&](std::string_view piece) {
    body.append(piece);
    return true;
  };

  const bool vet = static_cast<bool>(req.redirect_allowed);
  std::string url = req.url;
  std::string method = req.method;
  std::string request_body = req.body;
  for (long hop = 0;; ++hop) {
    body.clear();
    HttpResponseHead head;
    if (hop > 0) curl_easy_reset(h);
    const auto r = perform(h, req, url, method, request_body, !vet, handlers, &head, engine);
    if (!r.error.empty()) {
      out.error = r.error;
      return out;
    }
    char* next = nullptr;
    const bool redirect = vet && head.status >= 300 && head.status < 400 &&
                          curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr;
    if (!redirect) {
      out.response = HttpResponse{head.status, std::move(head.url), std::move(head.headers), std::move(body)};
      return out;
    }
    if (hop + 1 > kMaxRedirects) {
      out.error = "redirecionamentos demais";
      return out;
    }
    url = next;
    if (!req.redirect_allowed(url)) {
      out.error = "redirecionamento para " + url + " não permitido";
      return out;
    }
    // The usual rewriting: 303 always, 301 and 302 for POST, turn into a GET without a body.
    if (head.status == 303 || ((head.status == 301 || head.status == 302) && method == "POST")) {
      if (method != "HEAD") method = "GET";
      request_body.clear();
    }
  }
}

}  // namespace

HttpResult http_fetch(const HttpRequest& request) {
  CURL* h = new_handle();
  if (h == nullptr) return {std::nullopt, "could not create an HTTP handle"};
  HttpResult r = fetch_on(h, request);
  curl_easy_cleanup(h);
  return r;
}

HttpResult http_fetch_shared(const HttpRequest& request) {
  CURL* h = StreamHandles::take();
  if (h == nullptr) return {std::nullopt, "could not create an HTTP handle"};
  HttpResult r = fetch_on(h, request, true);
  StreamHandles::give_back(h);
  return r;
}

HttpStreamResult http_stream(const HttpRequest& request, const HttpStreamHandlers& handlers) {
  CURL* h = StreamHandles::take();
  if (h == nullptr) return {false, false, "could not create an HTTP handle"};
  auto r = perform(h, request, request.url, request.method, request.body, true, handlers, nullptr, true);
  StreamHandles::give_back(h);
  return r;
}

struct HttpConnectionPool::Impl {
  std::mutex mutex;
  std::vector<CURL*> idle;
};

HttpConnectionPool::HttpConnectionPool() : impl_(std::make_unique<Impl>()) {}

HttpConnectionPool::~HttpConnectionPool() {
  for (CURL* h : impl_->idle) curl_easy_cleanup(h);
}

HttpResult HttpConnectionPool::fetch(const HttpRequest& request) {
  CURL* h = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->idle.empty()) {
      h = impl_->idle.back();
      impl_->idle.pop_back();
    }
  }
  if (h == nullptr) {
    h = new_handle();
    if (h == nullptr) return {std::nullopt, "could not create an HTTP handle"};
  } else {
    // Forgets the options of the last request; the connection cache stays.
    curl_easy_reset(h);
  }
  HttpResult r = fetch_on(h, request);
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->idle.size() < kMaxIdleHandles) {
      impl_->idle.push_back(h);
      h = nullptr;
    }
  }
  if (h != nullptr) curl_easy_cleanup(h);
  return r;
}

}  // namespace updater::platform
