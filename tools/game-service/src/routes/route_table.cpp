// Every group of routes the service answers. Adding a group: a new routes/<group>_routes.cpp that defines
// register_<group>_routes(RouteContext&), and its name on the list below.
#include "routes/route_context.h"

#define GAME_SERVICE_ROUTE_GROUPS(X) \
  X(health)                          \
  X(auth)                            \
  X(session)                         \
  X(manifest)                        \
  X(file)                            \
  X(updater)                         \
  X(avatar)                          \
  X(store)                           \
  X(wheel)                           \
  X(payment)                         \
  X(game_server)

namespace game_service {

#define GAME_SERVICE_DECLARE(group) void register_##group##_routes(RouteContext& ctx);
GAME_SERVICE_ROUTE_GROUPS(GAME_SERVICE_DECLARE)
#undef GAME_SERVICE_DECLARE

void register_all_routes(RouteContext& ctx) {
#define GAME_SERVICE_REGISTER(group) register_##group##_routes(ctx);
  GAME_SERVICE_ROUTE_GROUPS(GAME_SERVICE_REGISTER)
#undef GAME_SERVICE_REGISTER
}

}  // namespace game_service
