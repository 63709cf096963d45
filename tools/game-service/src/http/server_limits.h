#pragma once
// What can be bounded in the HTTP server library the service is built on (cpp-httplib 0.11 of Debian 12):
// how long a connection may take to send a request or read an answer, how long an idle connection is
// kept, and how many new connections may wait to be accepted. What cannot be bounded there (a header line
// is read whole before its length is checked; every connection holds a thread while it dribbles bytes)
// is why the supported exposure is nginx in front, with the service on the loopback address
// (docs/deploy-nginx.md).
#include <httplib.h>

namespace game_service {

// Sets the timeouts and asks, on binding, for a listen queue as long as the system allows (the library
// asks for 5, so a burst of new connections waited on the kernel's retries).
void apply_server_limits(httplib::Server& server);

// Lengthens the listen queue of the socket bound last through `server`; call after binding.
void widen_listen_queue();

// True when `address` is a loopback address (what the service binds by default).
bool is_loopback_address(const std::string& address);

}  // namespace game_service
