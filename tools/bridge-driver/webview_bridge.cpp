// updater-webview-bridge: the launcher's host without its window, for a browser that stands where
// WebView2 stands (the end-to-end suite drives Debian's Chromium with it).
//
//   updater-webview-bridge --port <port>
//
// Serves on 127.0.0.1:<port>, which should be the uiOrigin setting (UPDATER_UI_ORIGIN), as the window's
// own scheme does:
//   GET  any path          the embedded UI's asset for it, with the same fallbacks and content types
//   POST /__webview/post   one page message (what chrome.webview.postMessage carries), handed to the
//                          host's dispatcher in arrival order; the page posts one at a time
//   GET  /__webview/scripts  an event stream of the scripts the host has the view evaluate (what
//                          WebView2's ExecuteScript is given: settlements, events, listeners), in order
// and prints one JSON line on standard output first: {"pageScript": <the page script with this run's
// invoke key>}, which the browser must run at every document's start after its chrome.webview stand-in.
// Host log lines and diagnostics go to standard error. Runs until it is killed.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "assets/asset_store.h"
#include "bridge/dispatcher.h"
#include "bridge/page_script.h"
#include "bridge/page_sink.h"
#include "core/config.h"
#include "core/host_log.h"
#include "bridge/outcome.h"
#include "host/host_listeners.h"
#include "host/local_watch.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page sink as a window's: the view's thread is a thread of its own here, which takes what the sink
// queued and hands it to the newest event stream, as one script per wake-up.
class StreamSink final : public updater::PageSink {
 public:
  StreamSink() : thread_([this] { loop(); }) {}
  ~StreamSink() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // A new document's stream: older ones end, so no script goes to a document that is gone.
  std::uint64_t open_stream() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
    return ++stream_;
  }

  // The next script for stream `id`; nothing after a second without one (the caller checks its
  // connection) or once a newer stream has opened (`ended`).
  std::optional<std::string> next_script(std::uint64_t id, bool& ended) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(1), [&] { return !scripts_.empty() || stream_ != id || stop_; });
    ended = stream_ != id || stop_;
    if (ended || scripts_.empty()) return std::nullopt;
    std::string s = std::move(scripts_.front());
    scripts_.pop_front();
    return s;
  }

 private:
  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }

  void schedule_flush(std::chrono::milliseconds delay) override {
    std::lock_guard lock(mutex_);
    const auto at = Clock::now() + delay;
    if (!flush_at_ || at < *flush_at_) flush_at_ = at;
    cv_.notify_all();
  }

  void loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (flush_at_ && Clock::now() >= *flush_at_) {
        flush_at_.reset();
        lock.unlock();
        flush_progress();
        lock.lock();
        continue;
      }
      if (woken_) {
        woken_ = false;
        lock.unlock();
        std::string script = take_script();
        lock.lock();
        if (!script.empty()) scripts_.push_back(std::move(script));
        cv_.notify_all();
        continue;
      }
      if (flush_at_) {
        cv_.wait_until(lock, *flush_at_);
      } else {
        cv_.wait(lock);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool stop_ = false;
  std::optional<Clock::time_point> flush_at_;
  std::deque<std::string> scripts_;
  std::uint64_t stream_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--port") {
    std::fprintf(stderr, "usage: updater-webview-bridge --port <port>\n");
    return 2;
  }
  const int port = std::atoi(argv[2]);
  updater::set_log_echo(stderr);

  static const updater::assets::AssetStore store(updater::assets::embedded_assets());
  const std::string key = updater::make_invoke_key();
  StreamSink sink;
  updater::Dispatcher dispatcher(sink, key);
  updater::register_host_listeners(dispatcher.events());
  updater::LocalWatch watch(dispatcher.events());
  std::mutex dispatch;  // the window's one receiving thread: messages are handled one at a time

  httplib::Server server;
  server.Post("/__webview/post", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(dispatch);
      dispatcher.handle(req.body, updater::config::kMainWindowLabel);
    }
    res.status = 204;
  });
  server.Get("/__webview/scripts", [&](const httplib::Request&, httplib::Response& res) {
    const std::uint64_t id = sink.open_stream();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("text/event-stream", [&sink, id](std::size_t, httplib::DataSink& out) {
      bool ended = false;
      const auto script = sink.next_script(id, ended);
      if (ended) return false;
      // An event stream's data is one line: the script as a JSON string.
      const std::string event = script ? "data: " + updater::json(*script).dump() + "\n\n" : ": idle\n\n";
      return out.write(event.data(), event.size());
    });
  });
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    // The path as the address has it, still percent-encoded, as the window's scheme handler gets it.
    const std::string path = req.target.substr(0, req.target.find_first_of("?#"));
    auto served = store.serve(path, [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); });
    if (!served) {
      res.status = 404;
      return;
    }
    res.set_content(reinterpret_cast<const char*>(served->bytes.data()), served->bytes.size(), served->content_type.c_str());
  });

  if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "updater-webview-bridge: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("%s\n", updater::json({{"pageScript", updater::build_page_script(key, updater::config::kMainWindowLabel)}}).dump().c_str());
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
