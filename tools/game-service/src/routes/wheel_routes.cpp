// GET /api/wheel/spins, /details, /pending-items, /packages; POST /api/wheel/spin, /collect-cash.
#include <memory>

#include "stores/donation_store.h"
#include "routes/route_context.h"
#include "stores/wheel_store.h"

namespace game_service {

// Both stores are made here for these routes alone: the WheelStore gets the starting spin count,
// and the DonationStore is a separate instance from the one the store routes build.
void register_wheel_routes(RouteContext& ctx) {
  auto wheel = std::make_shared<WheelStore>(ctx.db, ctx.settings.starting_spins());
  auto store =
      std::make_shared<DonationStore>(ctx.db, ctx.settings);

  ctx.server.Get("/api/wheel/spins", [&ctx, wheel](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    // The spin count belongs to the authenticated caller; no user id is taken from the request.
    reply_json(res, 200, {{"success", true}, {"data", {{"spins", wheel->spins(caller->user.id)}}}});
  });

  ctx.server.Get("/api/wheel/details", [&ctx, wheel](const httplib::Request& req, httplib::Response& res) {
    // The wheel details do not depend on the caller, so a valid sign-in is the only check.
    if (!authenticate(ctx, req, res)) return;
    reply_json(res, 200, {{"success", true}, {"data", wheel->details()}});
  });

  ctx.server.Get("/api/wheel/pending-items", [&ctx, wheel](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    // Pending items are the caller's own, looked up by user id.
    reply_json(res, 200, {{"success", true}, {"data", wheel->pending(caller->user.id)}});
  });

  // Spin packages come from the DonationStore, not the wheel, which is why this route captures
  // store instead of wheel.
  ctx.server.Get("/api/wheel/packages", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate(ctx, req, res)) return;
    reply_json(res, 200, {{"success", true}, {"data", store->spin_packages()}});
  });

  ctx.server.Post("/api/wheel/spin", [&ctx, wheel](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    // The outcome is either a refusal passed on with its own status and text, or the prize JSON.
    auto outcome = wheel->spin(caller->user.id);
    if (auto* refusal = std::get_if<StoreRefusal>(&outcome)) {
      reply_failure(res, refusal->status, refusal->text);
      return;
    }
    reply_json(res, 200, {{"success", true}, {"prize", std::get<nlohmann::json>(outcome)}});
  });

  ctx.server.Post("/api/wheel/collect-cash", [&ctx, wheel](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    // The amount collected is returned, with zero meaning there was nothing to collect.
    const std::int64_t amount = wheel->collect_cash(caller->user.id);
    if (amount == 0) {
      // Nothing left (perhaps collected a moment ago by another request): a refusal the page shows.
      reply_json(res, 200, {{"success", false}, {"error", "Nenhum cash pendente para coletar"}});
      return;
    }
    // The message is built from the same amount: 150 gives "150 Cash coletado com sucesso!".
    reply_json(res, 200,
               {{"success", true},
                {"collected", amount},
                {"message", std::to_string(amount) + " Cash coletado com sucesso!"}});
  });
}

}  // namespace game_service
