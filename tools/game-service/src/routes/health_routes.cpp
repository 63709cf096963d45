// GET /health: whether this instance can serve, for nginx's view of its upstream, the operator's monitoring
// and a start script waiting for the service. Cheap on purpose: no session, no hashing, one trivial query.
#include <exception>
#include <iostream>

#include "routes/route_context.h"

namespace game_service {
namespace {

void health(RouteContext& ctx, httplib::Response& res) {
  try {
    // The query goes to the database itself, so an instance whose database is gone says so.
    auto conn = ctx.db.lease();
    conn->prepare("SELECT 1").step();
  } catch (const std::exception& e) {
    std::cerr << "game-service: health check: the database does not answer: " << e.what() << "\n";
    res.set_header("Retry-After", "10");
    reply_failure(res, 503, "O servidor está indisponível no momento. Tente novamente em instantes.");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  reply_json(res, 200, {{"success", true}, {"status", "ok"}});
}

}  // namespace

void register_health_routes(RouteContext& ctx) {
  ctx.server.Get("/health", [&ctx](const httplib::Request&, httplib::Response& res) { health(ctx, res); });
}

}  // namespace game_service
