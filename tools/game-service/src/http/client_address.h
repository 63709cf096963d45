#pragma once
// The player's address for sessions, sign-in throttling and the access log. Behind a reverse proxy every
// connection comes from the proxy, which names the player in X-Forwarded-For; that header is believed only
// when the connection comes from one of the proxies the operator listed, since anybody else can send it.
#include <httplib.h>

#include <string>
#include <vector>

namespace game_service {

// The connection's address, or, when it is a trusted proxy, the nearest address in X-Forwarded-For that
// is not one (the header lists client, proxy, proxy... and only the right end was written by ours).
std::string client_address(const httplib::Request& req, const std::vector<std::string>& trusted_proxies);

}  // namespace game_service
