// An HTTP/1.1 file server on 127.0.0.1 for tests and benchmarks.
//
// Serves the files under a root folder (GET with single byte ranges, HEAD) on a free port, one thread
// per connection, keep-alive. Each URL path can be told to misbehave in the ways real file hosts do
// (no Content-Length, a refused HEAD, a short or dropped body, a slow or stalled body), or be answered
// by a handler of the test. It counts the requests and the body bytes it served per path.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace updater::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ServedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent, with the query
  HeaderList headers;  // names as sent
  std::string body;
  // First value of a header, name compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

// How one path misbehaves. The default serves the file correctly.
struct PathBehaviour {
  // Neither HEAD nor GET announce a length; GET ends its body by closing the connection.
  bool omit_content_length = false;
  // HEAD is answered with this status and no body (for example 405 or 500) when non-zero.
  int head_status = 0;
  // GET is answered with this status and a short text body when non-zero.
  int get_status = 0;
  // GET sends only this many bytes, announcing that length, while HEAD still announces the whole file.
  std::optional<std::size_t> short_body;
  // GET announces the whole body, sends this many bytes and drops the connection.
  std::optional<std::size_t> drop_after;
  // GET sends this many body bytes, then nothing more until the server stops.
  std::optional<std::size_t> stall_after;
  // GET delivers the body in pieces of this size, pausing `chunk_pause` after the headers and after
  // each piece, so the client receives them one by one.
  std::size_t chunk_size = 0;
  std::chrono::milliseconds chunk_pause{0};
  // Added to every answer for the path (HEAD and GET).
  HeaderList extra_headers;
};

// A whole answer from a test's handler.
struct HandlerReply {
  int status = 200;
  HeaderList headers;  // Content-Length is added
  std::string body;
};
using RequestHandler = std::function<HandlerReply(const ServedRequest&)>;

class FileServer {
 public:
  // Starts listening at once; files are read from `root` at request time.
  explicit FileServer(std::filesystem::path root);
  ~FileServer();  // stops: drops every connection and joins its threads
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}"
  std::string origin() const;
  // origin() + path; `path` starts with "/".
  std::string url(std::string_view path) const;
  const std::filesystem::path& root() const { return root_; }

  // Writes a file under the root (folders created) so that `path` serves it.
  void put(const std::string& path, std::string_view content) const;

  void set_behaviour(const std::string& path, PathBehaviour behaviour);
  // Any method on `path` is answered by `handler` instead of a file.
  void set_handler(const std::string& path, RequestHandler handler);

  // Body bytes sent for `path` so far (all methods).
  std::uint64_t bytes_served(const std::string& path) const;
  // Requests received for `path`, of one method or (empty) of all.
  std::size_t request_count(const std::string& path, std::string_view method = {}) const;
  // Every request received for `path`, in arrival order.
  std::vector<ServedRequest> requests(const std::string& path) const;
  // Requests received for any path.
  std::size_t total_requests() const;

  // Stops accepting, drops open connections and releases stalled bodies. Idempotent.
  void stop();

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    bool done = false;
  };

  void accept_loop();
  void serve(int fd, Connection* self);
  bool answer(int fd, const ServedRequest& req, bool& keep_alive);
  bool send_all(int fd, std::string_view data, const std::string& path);
  bool send_file_range(int fd, int file_fd, std::uint64_t offset, std::uint64_t length, const PathBehaviour& b,
                       const std::string& path);
  void wait_until_stopped();
  PathBehaviour behaviour_of(const std::string& path) const;

  std::filesystem::path root_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::map<std::string, PathBehaviour> behaviours_;
  std::map<std::string, RequestHandler> handlers_;
  std::map<std::string, std::uint64_t> bytes_;
  std::map<std::string, std::vector<ServedRequest>> requests_;
  std::size_t total_requests_ = 0;
};

}  // namespace updater::test
