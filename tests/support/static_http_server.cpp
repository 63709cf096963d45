/*
 * Runs a cpp-httplib server on a loopback port the system picks, in its own thread, answering
 * every GET from the routes_ table that set() fills. The handler and the accessors share mutex_,
 * so a test can change routes or read the last request while the server thread runs.
 */
#include "support/static_http_server.h"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

namespace updater::test {

StaticHttpServer::StaticHttpServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // Target and headers are recorded before the route lookup, so even a request answered 404 is
    // visible; the lookup uses the path without its query.
    last_target_ = req.target;
    last_headers_.clear();
    for (const auto& [k, v] : req.headers) last_headers_[k] = v;
    const auto it = routes_.find(req.path);
    if (it == routes_.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.status;
    // An empty body with status 204 leaves the response without content.
    if (!it->second.body.empty() || it->second.status != 204) res.set_content(it->second.body, it->second.content_type.c_str());
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // This library version has no readiness call; poll until it accepts.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

StaticHttpServer::~StaticHttpServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void StaticHttpServer::set(const std::string& path, CannedResponse response) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

std::string StaticHttpServer::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string StaticHttpServer::last_target() {
  std::lock_guard lock(mutex_);
  return last_target_;
}

std::string StaticHttpServer::last_header(const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto it = last_headers_.find(name);
  return it == last_headers_.end() ? "" : it->second;
}

}  // namespace updater::test
