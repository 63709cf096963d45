#include "http/server_limits.h"

#include <sys/socket.h>

#include <atomic>

namespace game_service {
namespace {

constexpr time_t kReadTimeoutSeconds = 10;
constexpr time_t kWriteTimeoutSeconds = 30;
constexpr time_t kKeepAliveSeconds = 5;
constexpr int kListenQueue = SOMAXCONN;

// The library offers no way to get the listening socket or to set its queue length, but it hands the new
// socket to the socket-options hook before it listens; Linux lets listen() be called again to change
// the queue length of a listening socket.
thread_local int t_bound_socket = -1;

}  // namespace

void apply_server_limits(httplib::Server& server) {
  server.set_read_timeout(kReadTimeoutSeconds);
  server.set_write_timeout(kWriteTimeoutSeconds);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_socket_options([](socket_t sock) {
    httplib::default_socket_options(sock);
    t_bound_socket = sock;
  });
}

void widen_listen_queue() {
  if (t_bound_socket >= 0) ::listen(t_bound_socket, kListenQueue);
  t_bound_socket = -1;
}

bool is_loopback_address(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

}  // namespace game_service
