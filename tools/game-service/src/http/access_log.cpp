#include "http/access_log.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace game_service {
namespace {

constexpr size_t kMaxLoggedPath = 512;

// The library reads and answers a request on one thread, so the start time is kept per thread, with the
// request it belongs to (a request that failed before routing has none).
struct Started {
  const httplib::Request* request = nullptr;
  std::chrono::steady_clock::time_point at;
};
thread_local Started t_started;

std::string printable(const std::string& text, size_t limit) {
  std::string out;
  for (unsigned char c : text.substr(0, limit)) out += (c < 0x20 || c == 0x7f || c == '"' || c == '\\') ? '?' : static_cast<char>(c);
  if (text.size() > limit) out += "...";
  return out;
}

unsigned long long bytes_of(const httplib::Response& res) {
  if (res.has_header("Content-Length")) {
    try {
      return std::stoull(res.get_header_value("Content-Length"));
    } catch (const std::exception&) {
    }
  }
  return res.body.size();
}

}  // namespace

void write_output_line(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << std::endl;
}

std::string access_line(const std::string& address, const std::string& method, const std::string& path, int status,
                        unsigned long long bytes, double millis) {
  std::string line = "game-service: access " + printable(address, 64) + " \"" + printable(method, 16) + " " +
                     printable(path, kMaxLoggedPath) + "\" " + std::to_string(status) + " " + std::to_string(bytes);
  if (millis >= 0) {
    char ms[32];
    std::snprintf(ms, sizeof ms, " %.1fms", millis);
    line += ms;
  } else {
    line += " -";
  }
  return line;
}

void install_access_log(httplib::Server& server, std::function<std::string(const httplib::Request&)> address_of) {
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    t_started = {&req, std::chrono::steady_clock::now()};
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_logger([address_of = std::move(address_of)](const httplib::Request& req, const httplib::Response& res) {
    double millis = -1;
    if (t_started.request == &req)
      millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_started.at).count();
    t_started.request = nullptr;
    // req.path is the path alone: the library keeps the query apart, in req.params.
    write_output_line(access_line(address_of(req), req.method, req.path, res.status, bytes_of(res), millis));
  });
}

}  // namespace game_service
