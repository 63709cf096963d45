#pragma once
// Cross-origin answers for the launcher's page origin (and whatever else the settings allow), and for
// nothing else: an origin not on the list gets no Access-Control-* header at all.
#include <httplib.h>

#include <string>
#include <vector>

namespace game_service {

void install_cors(httplib::Server& server, const std::vector<std::string>& allowed_origins);

}  // namespace game_service
