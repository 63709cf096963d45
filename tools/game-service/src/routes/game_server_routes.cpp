// The game server's endpoints, for a game server that hands the wheel's item prizes over by itself:
//   GET  /game-server/prizes/pending[?player=NAME]  the item prizes not yet delivered, the oldest first
//   POST /game-server/prizes/ID/deliver            marks one delivered (body, optional: {"reason": TEXT})
// Each request carries "Authorization: Bearer KEY" with the key of GAME_SERVICE_GAME_SERVER_KEY; without
// that setting the endpoints do not exist. A delivery answers 200 only the first time: the game server
// hands the item over on that answer, so a retry or a second game server never gives it twice.
#include <sodium.h>

#include <iostream>

#include "http/client_address.h"
#include "routes/route_context.h"
#include "stores/support_desk.h"

namespace game_service {
namespace {

using json = nlohmann::json;

// Digests of equal length compared in constant time: the answer's timing tells nothing about how much
// of a guessed key was right, nor about its length.
bool key_matches(const std::string& key, const std::string& given) {
  unsigned char a[crypto_hash_sha256_BYTES], b[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(a, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_hash_sha256(b, reinterpret_cast<const unsigned char*>(given.data()), given.size());
  return sodium_memcmp(a, b, sizeof a) == 0;
}

bool authorised(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (key_matches(ctx.settings.game_server_key, bearer_token(req))) return true;
  std::cerr << "game-service: game server request refused: wrong key (from "
            << client_address(req, ctx.settings.trusted_proxies) << ")" << std::endl;
  reply_failure(res, 401, "wrong game server key");
  return false;
}

json prize_json(const PrizeWin& p) {
  json out = {{"id", p.id}, {"player", p.player}, {"prizeName", p.prize_name}, {"wonAt", p.created_at}};
  if (!p.delivered_at.empty()) out["deliveredAt"] = p.delivered_at;
  return out;
}

void pending(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!authorised(ctx, req, res)) return;
  json list = json::array();
  for (const auto& p : pending_item_prizes(ctx.db, req.get_param_value("player"))) list.push_back(prize_json(p));
  reply_json(res, 200, {{"success", true}, {"data", list}});
}

void deliver(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!authorised(ctx, req, res)) return;
  std::int64_t id = 0;
  try {
    id = std::stoll(req.matches[1]);
  } catch (const std::exception&) {
    reply_failure(res, 404, "no such prize");
    return;
  }
  std::string reason;
  if (!req.body.empty()) {
    auto body = read_json_body(req, res);
    if (!body) return;
    if (auto it = body->find("reason"); it != body->end() && it->is_string()) reason = it->get<std::string>();
  }
  const Delivery d = deliver_prize(ctx.db, id, Actor{"game-server", reason});
  switch (d.outcome) {
    case DeliveryOutcome::Done:
      reply_json(res, 200, {{"success", true}, {"data", prize_json(d.prize)}});
      return;
    case DeliveryOutcome::NotFound:
      reply_failure(res, 404, "no such prize");
      return;
    case DeliveryOutcome::NotAnItem:
      reply_failure(res, 409, "a cash prize: the player collects it in the launcher");
      return;
    case DeliveryOutcome::AlreadyDelivered:
      reply_json(res, 409,
                 {{"success", false}, {"error", "delivered already"}, {"message", "delivered already"},
                  {"data", prize_json(d.prize)}});
      return;
  }
}

}  // namespace

void register_game_server_routes(RouteContext& ctx) {
  if (ctx.settings.game_server_key.empty()) return;
  ctx.server.Get("/game-server/prizes/pending",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { pending(ctx, req, res); });
  ctx.server.Post(R"(/game-server/prizes/(\d{1,18})/deliver)",
                  [&ctx](const httplib::Request& req, httplib::Response& res) { deliver(ctx, req, res); });
}

}  // namespace game_service
