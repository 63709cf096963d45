/*
 * Registers a catch-all OPTIONS handler for preflights and a post-routing hook that adds headers
 * to every answer. Both use the same exact, case-sensitive match of Origin against the list.
 */
#include "http/cors.h"

#include <algorithm>

namespace game_service {

void install_cors(httplib::Server& server, const std::vector<std::string>& allowed_origins) {
  auto allowed = [allowed_origins](const httplib::Request& req) {
    const std::string origin = req.get_header_value("Origin");
    return !origin.empty() &&
           std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end();
  };
  server.Options(R"(.*)", [allowed](const httplib::Request& req, httplib::Response& res) {
    // Every preflight gets 204, even from an unlisted origin; it just carries no Access-Control
    // headers, so the browser refuses the request.
    res.status = 204;
    if (!allowed(req)) return;
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Range, x-frontend-host");
    res.set_header("Access-Control-Max-Age", "600");
  });
  server.set_post_routing_handler([allowed](const httplib::Request& req, httplib::Response& res) {
    // Set on every answer, allowed or not, because the headers differ by origin and a shared cache
    // must not reuse one origin's answer for another.
    res.set_header("Vary", "Origin");
    if (!allowed(req)) return;
    // Echoes the exact requesting origin rather than "*".
    res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
    res.set_header("Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges");
  });
}

}  // namespace game_service
