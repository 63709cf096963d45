// GET /health: whether this instance can serve, for nginx's view of its upstream, the operator's monitoring
// and a start script waiting for the service. Cheap on purpose: no session, no hashing, one trivial query
// per idle database connection.
#include <iostream>

#include "routes/route_context.h"

namespace game_service {
namespace {

void health(RouteContext& ctx, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  // Every idle pooled connection makes a round trip (dead ones are opened anew), so 200 means the next
  // requests find the database, not merely that one connection did.
  if (const std::string problem = ctx.db.check_connections(); !problem.empty()) {
    std::cerr << "game-service: health check: the database cannot serve: " << problem << "\n";
    reply_unavailable(res);
    return;
  }
  reply_json(res, 200, {{"success", true}, {"status", "ok"}});
}

}  // namespace

void register_health_routes(RouteContext& ctx) {
  ctx.server.Get("/health", [&ctx](const httplib::Request&, httplib::Response& res) { health(ctx, res); });
}

}  // namespace game_service
