/*
 * Runs a loopback HTTP/1.1 server for tests. The constructor binds a kernel-chosen port and starts
 * an acceptor thread. That thread starts one serve thread per connection. serve parses requests
 * with read_request, records each one, and calls answer. answer uses a registered handler if there
 * is one; otherwise it serves the file under the root, shaped by the path's PathBehaviour.
 * Behaviours, handlers, counters, the connection list and the stop flag are all guarded by mutex_.
 * stop() wakes the acceptor through a pipe, shuts down open sockets, releases stalled answers
 * through stop_cv_, and joins every thread.
 */
#include "support/file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <stdexcept>

#include "platform/http_client.h"

namespace updater::test {

namespace fs = std::filesystem;

namespace {

// Case is folded per byte through unsigned char, so only ASCII letters compare without case.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Spaces and tabs are stripped at both ends, but a carriage return only at the end.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A code with no known phrase still gets a well-formed line, for example "HTTP/1.1 599 Status".
std::string status_line(int status) {
  std::string phrase = platform::http_reason_phrase(status);
  if (phrase.empty()) phrase = "Status";
  return "HTTP/1.1 " + std::to_string(status) + " " + phrase + "\r\n";
}

// This rejects empty text, trailing characters and overflow. For example, "12x" and "-1" both give
// nullopt.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  std::uint64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of `size` bytes: [first, last] inclusive.
bool parse_range(std::string_view value, std::uint64_t size, std::uint64_t& first, std::uint64_t& last) {
  // Any failure here becomes a 416 answer in answer().
  if (!value.starts_with("bytes=")) return false;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  // A list of ranges such as "bytes=0-1,5-9" is refused, not served as multipart.
  if (dash == std::string_view::npos || value.find(',') != std::string_view::npos) return false;
  const auto a = value.substr(0, dash);
  const auto b = value.substr(dash + 1);
  // Suffix form example: for a size of 1000, "bytes=-300" gives 700..999, and "bytes=-5000" is
  // clamped to 0..999. "-0" or an empty file cannot be satisfied.
  if (a.empty()) {
    const auto n = parse_u64(b);
    if (!n || *n == 0 || size == 0) return false;
    first = size - std::min(*n, size);
    last = size - 1;
    return true;
  }
  const auto start = parse_u64(a);
  // A start at or past the end cannot be satisfied. For example, "bytes=1000-" on 1000 bytes
  // fails.
  if (!start || *start >= size) return false;
  first = *start;
  if (b.empty()) {
    last = size - 1;
  } else {
    const auto end = parse_u64(b);
    if (!end || *end < first) return false;
    // An end past the file is clamped. For example, "bytes=900-5000" on 1000 bytes gives 900..999.
    last = std::min(*end, size - 1);
  }
  return true;
}

// Reads one request head and body from `fd`, keeping bytes of the next request in `pending`.
bool read_request(int fd, std::string& pending, ServedRequest& req) {
  std::size_t head_end;
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    // A head that grows past 256 KiB without a blank line ends the connection.
    if (pending.size() > 256 * 1024) return false;
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection, which ends the keep-alive loop in serve.
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  std::string_view head(pending.data(), head_end);
  const auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto sp1 = request_line.find(' ');
  const auto sp2 = request_line.rfind(' ');
  // The request line needs at least two spaces. When there is only one, find and rfind return the
  // same position.
  if (sp1 == std::string_view::npos || sp2 == sp1) return false;
  req = ServedRequest{};
  req.method = std::string(request_line.substr(0, sp1));
  req.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
  req.path = req.target.substr(0, req.target.find('?'));
  // A head with no CRLF consists of the request line alone and has no headers.
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    auto next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    const auto line = head.substr(pos, next - pos);
    const auto colon = line.find(':');
    // Lines without a colon are skipped.
    if (colon != std::string_view::npos) req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    pos = next + 2;
  }
  // The extra 4 bytes remove the blank line ending the head.
  pending.erase(0, head_end + 4);
  std::uint64_t body_len = 0;
  // A missing or unparsable Content-Length means an empty body. No other body framing is read.
  if (auto cl = req.header("content-length")) body_len = parse_u64(*cl).value_or(0);
  while (pending.size() < body_len) {
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  // Bytes past the body stay in pending as the start of the next pipelined request.
  req.body = pending.substr(0, body_len);
  pending.erase(0, body_len);
  return true;
}

}  // namespace

std::optional<std::string> ServedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // When a header repeats, the first occurrence wins.
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

FileServer::FileServer(fs::path root) : root_(std::move(root)) {
  // SOCK_CLOEXEC keeps the listener out of programs the tests start with exec.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("file server: no socket");
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 512) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("file server: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The acceptor polls with no timeout. A byte written to this pipe by stop() is what ends that
  // wait.
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("file server: no pipe");
  }
  // The thread starts last, after every descriptor it polls is set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

FileServer::~FileServer() {
  // stop() returns at once if it was already called, so the descriptors are closed exactly once
  // here.
  stop();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

std::string FileServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FileServer::url(std::string_view path) const { return origin() + std::string(path); }

void FileServer::put(const std::string& path, std::string_view content) const {
  // relative_path drops the leading "/", so "/a/b.bin" becomes root/a/b.bin. An existing file is
  // truncated.
  const fs::path file = root_ / fs::path(path).relative_path();
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void FileServer::set_behaviour(const std::string& path, PathBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  // answer reads the behaviour per request, so a change applies to the next request answered on
  // any connection.
  behaviours_[path] = std::move(behaviour);
}

void FileServer::set_handler(const std::string& path, RequestHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

// Only body bytes are counted, because send_all gets an empty path when sending heads.
std::uint64_t FileServer::bytes_served(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = bytes_.find(path);
  return it == bytes_.end() ? 0 : it->second;
}

std::size_t FileServer::request_count(const std::string& path, std::string_view method) const {
  std::lock_guard lock(mutex_);
  const auto it = requests_.find(path);
  if (it == requests_.end()) return 0;
  if (method.empty()) return it->second.size();
  // For example, after two HEADs and one GET, request_count(p) is 3 and request_count(p, "GET") is
  // 1.
  return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(), [&](const ServedRequest& r) { return r.method == method; }));
}

std::vector<ServedRequest> FileServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = requests_.find(path);
  return it == requests_.end() ? std::vector<ServedRequest>{} : it->second;
}

std::size_t FileServer::total_requests() const {
  std::lock_guard lock(mutex_);
  return total_requests_;
}

// The order matters. Shutting down sockets under the lock makes serve threads blocked in recv
// return. The notify releases answers waiting on a stall, and the pipe byte ends the acceptor. The
// acceptor is joined before connections_ is taken, so nothing is added afterwards. The joins run
// without the lock because each serve thread takes mutex_ on its way out.
void FileServer::stop() {
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
  }
  stop_cv_.notify_all();
  const char byte = 0;
  [[maybe_unused]] const auto ignored = ::write(wake_pipe_[1], &byte, 1);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& c : connections) {
    if (c->thread.joinable()) c->thread.join();
  }
}

PathBehaviour FileServer::behaviour_of(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = behaviours_.find(path);
  // A copy is returned, so answer can use it without holding mutex_. Unknown paths get the
  // default, correct behaviour.
  return it == behaviours_.end() ? PathBehaviour{} : it->second;
}

void FileServer::wait_until_stopped() {
  std::unique_lock lock(mutex_);
  // The predicate covers a stop() that happened before this wait began.
  stop_cv_.wait(lock, [&] { return stopping_; });
}

void FileServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake byte ends the loop even when a connection is also pending.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // TCP_NODELAY sends small header writes at once instead of holding them back for coalescing.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // The lock lasts to the end of this iteration, so registering the connection cannot interleave
    // with stop() setting stopping_.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Reap finished connections so a long benchmark does not pile up threads.
    for (auto it = connections_.begin(); it != connections_.end();) {
      // done is set under mutex_ as the thread's last step, so this join returns promptly.
      if ((*it)->done) {
        (*it)->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    // The raw pointer stays valid because a Connection is erased only after its thread is joined.
    Connection* raw = conn.get();
    conn->thread = std::thread([this, fd, raw] { serve(fd, raw); });
    connections_.push_back(std::move(conn));
  }
}

void FileServer::serve(int fd, Connection* self) {
  std::string pending;
  for (;;) {
    ServedRequest req;
    if (!read_request(fd, pending, req)) break;
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before it is answered, so a test sees it even if the answer fails.
      requests_[req.path].push_back(req);
      ++total_requests_;
    }
    bool keep_alive = true;
    if (auto c = req.header("connection"); c && iequals(*c, "close")) keep_alive = false;
    // answer can also clear keep_alive, which it does when no Content-Length is sent.
    if (!answer(fd, req, keep_alive) || !keep_alive) break;
  }
  // The close and the -1 happen together under the lock, so stop()'s shutdown loop never sees a
  // closed number.
  std::lock_guard lock(mutex_);
  ::close(fd);
  // The fd number may be reused at once; stop() must not shut down a stranger's socket.
  self->fd = -1;
  self->done = true;
}

bool FileServer::send_all(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error return here instead of a SIGPIPE to the
    // process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    if (!path.empty()) {
      std::lock_guard lock(mutex_);
      bytes_[path] += static_cast<std::uint64_t>(n);
    }
  }
  return true;
}

bool FileServer::send_file_range(int fd, int file_fd, std::uint64_t offset, std::uint64_t length, const PathBehaviour& b,
                                 const std::string& path) {
  // Without pacing, sendfile copies at most 1 MiB per call and advances off itself. The counter is
  // updated after each call, so a test can watch progress.
  if (b.chunk_size == 0) {
    off_t off = static_cast<off_t>(offset);
    std::uint64_t left = length;
    while (left > 0) {
      const ssize_t n = ::sendfile(fd, file_fd, &off, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 20)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      left -= static_cast<std::uint64_t>(n);
      std::lock_guard lock(mutex_);
      bytes_[path] += static_cast<std::uint64_t>(n);
    }
    return true;
  }
  // For paced sends, pread reads at an absolute offset, so no file position is shared. For
  // example, with a chunk size of 16384 and 50000 bytes, it sends 16384, 16384, 16384 and 848,
  // pausing after each piece.
  std::string piece(b.chunk_size, '\0');
  std::uint64_t done = 0;
  while (done < length) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(b.chunk_size, length - done));
    const ssize_t n = ::pread(file_fd, piece.data(), want, static_cast<off_t>(offset + done));
    // A read that ends early, for example because the file shrank, ends the connection.
    if (n <= 0) return false;
    if (!send_all(fd, std::string_view(piece.data(), static_cast<std::size_t>(n)), path)) return false;
    done += static_cast<std::uint64_t>(n);
    std::this_thread::sleep_for(b.chunk_pause);
  }
  return true;
}

// Returning false closes the connection in serve.
bool FileServer::answer(int fd, const ServedRequest& req, bool& keep_alive) {
  RequestHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = handlers_.find(req.path); it != handlers_.end()) handler = it->second;
  }
  // The handler was copied under the lock and is called without it, so it may call this server's
  // methods.
  if (handler) {
    const HandlerReply reply = handler(req);
    std::string head = status_line(reply.status);
    for (const auto& [n, v] : reply.headers) head += n + ": " + v + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    if (!send_all(fd, head, {})) return false;
    // A HEAD gets the body's Content-Length but no body.
    return req.method == "HEAD" || send_all(fd, reply.body, req.path);
  }

  const PathBehaviour b = behaviour_of(req.path);
  std::string extra;
  for (const auto& [n, v] : b.extra_headers) extra += n + ": " + v + "\r\n";

  const auto simple = [&](int status, std::string_view body) {
    std::string head = status_line(status) + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (!send_all(fd, head, {})) return false;
    return req.method == "HEAD" || send_all(fd, body, req.path);
  };

  const fs::path rel = fs::path(req.path).relative_path();
  // Any ".." component is refused before the file system is touched. For example, "/a/../../x"
  // gets 403.
  for (const auto& part : rel) {
    if (part == "..") return simple(403, "forbidden");
  }
  const int file_fd = ::open((root_ / rel).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // A missing, unopenable or non-regular path, such as a folder, answers 404.
  if (file_fd < 0 || ::fstat(file_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (file_fd >= 0) ::close(file_fd);
    return simple(404, "not found");
  }
  // The closer releases the file on every return below.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{file_fd};
  const auto size = static_cast<std::uint64_t>(st.st_size);

  if (req.method == "HEAD") {
    if (b.head_status != 0) {
      std::string head = status_line(b.head_status) + extra + (b.head_status == 405 ? "Allow: GET\r\n" : "") + "Content-Length: 0\r\n\r\n";
      return send_all(fd, head, {});
    }
    std::string head = status_line(200) + extra + "Accept-Ranges: bytes\r\n";
    // HEAD ignores short_body, drop_after and stall_after, and announces the whole file.
    if (!b.omit_content_length) head += "Content-Length: " + std::to_string(size) + "\r\n";
    head += "\r\n";
    return send_all(fd, head, {});
  }
  if (req.method != "GET") return simple(405, "method not allowed");
  if (b.get_status != 0) return simple(b.get_status, "refused");

  std::uint64_t first = 0;
  std::uint64_t length = size;
  int status = 200;
  std::string range_header;
  if (auto range = req.header("range")) {
    std::uint64_t last = 0;
    if (!parse_range(*range, size, first, last)) {
      std::string head = status_line(416) + extra + "Content-Range: bytes */" + std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n";
      return send_all(fd, head, {});
    }
    // For example, 700..999 gives a length of 300.
    length = last - first + 1;
    status = 206;
    range_header = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
  }

  std::uint64_t to_send = length;
  std::uint64_t announced = length;
  // Example with a 2000000-byte file: drop_after 500000 announces 2000000 but sends 500000, while
  // short_body 200000 announces and sends 200000. When several are set, the last one applied
  // decides to_send.
  if (b.short_body) announced = to_send = std::min<std::uint64_t>(*b.short_body, length);
  if (b.drop_after) to_send = std::min<std::uint64_t>(*b.drop_after, length);
  if (b.stall_after) to_send = std::min<std::uint64_t>(*b.stall_after, length);

  std::string head = status_line(status) + extra + "Accept-Ranges: bytes\r\n" + range_header;
  if (b.omit_content_length) {
    // With no length, the body ends by closing the connection, so keep-alive must end.
    head += "Connection: close\r\n";
    keep_alive = false;
  } else {
    head += "Content-Length: " + std::to_string(announced) + "\r\n";
  }
  head += "\r\n";
  if (!send_all(fd, head, {})) return false;
  // This pause comes before the first piece, so the client sees the headers alone first.
  if (b.chunk_size != 0) std::this_thread::sleep_for(b.chunk_pause);
  if (!send_file_range(fd, file_fd, first, to_send, b, req.path)) return false;
  // The stall lasts until stop(), which has already shut the socket down by the time false is
  // returned.
  if (b.stall_after) {
    wait_until_stopped();
    return false;
  }
  // A dropped body ends the connection with bytes still owed. It is closed (FIN), not reset: a reset
  // makes the client's kernel discard what it received and not yet read, so the bytes the client kept
  // would depend on its timing rather than on drop_after.
  if (b.drop_after) {
    ::shutdown(fd, SHUT_WR);
    return false;
  }
  return true;
}

}  // namespace updater::test
