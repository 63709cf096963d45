#pragma once
// One line per answered request on the service's standard output:
//   game-service: access 203.0.113.7 "GET /files/data/pack.pck" 206 1048576 12.4ms
// The path is written without its query (where secrets would travel) and with control characters and
// quotes replaced, so a request cannot forge log lines; headers and bodies (tokens, passwords) never appear.
#include <httplib.h>

#include <functional>
#include <string>

namespace game_service {

// Writes a whole line to standard output; the service's output lines never interleave.
void write_output_line(const std::string& line);

// `address_of` gives the client's address of a request (trusted proxies taken into account).
void install_access_log(httplib::Server& server, std::function<std::string(const httplib::Request&)> address_of);

// The line for one answered request; `millis` negative when the start time is unknown.
std::string access_line(const std::string& address, const std::string& method, const std::string& path, int status,
                        unsigned long long bytes, double millis);

}  // namespace game_service
