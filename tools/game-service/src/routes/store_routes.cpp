// GET /api/packages, GET /api/gateways, POST /api/cupom/validate, POST /api/donations/create,
// GET /api/donations/order/{id}, GET /api/donations/orders, and the demo gateway's payment page.
#include <charconv>
#include <memory>

#include "stores/donation_store.h"
#include "routes/route_context.h"

namespace game_service {
namespace {

using json = nlohmann::json;

// Accepts only a whole decimal integer above zero: "0", "-3", "7a" and "" give nullopt. Used for
// order ids and for the paging numbers.
std::optional<std::int64_t> parse_id(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

std::string own_address(const httplib::Request& req) { return "http://" + req.get_header_value("Host"); }

// The purchase body with every member of the right type, or nullopt.
std::optional<OrderRequest> read_order(const json& b) {
  // Only a JSON integer passes: 10.0 or "10" fails, and so does a missing key.
  auto integer = [&](const char* key, std::int64_t& out) {
    if (!b.contains(key) || !b[key].is_number_integer()) return false;
    out = b[key].get<std::int64_t>();
    return true;
  };
  auto text = [&](const char* key, std::string& out) {
    if (!b.contains(key) || !b[key].is_string()) return false;
    out = b[key].get<std::string>();
    return true;
  };
  OrderRequest r;
  // The nine required members are checked in one short-circuit chain, so the first missing or
  // mistyped one ends it.
  if (!integer("packageId", r.package_id) || !integer("finalPrice", r.final_price) ||
      !integer("finalCashAmount", r.final_cash_amount) || !integer("baseAmount", r.base_amount) ||
      !integer("bonusAmount", r.bonus_amount) || !text("paymentMethod", r.payment_method) || !text("cpf", r.cpf) ||
      !text("firstName", r.first_name) || !text("lastName", r.last_name))
    return std::nullopt;
  // Must be a JSON boolean; 1 or "true" is rejected.
  if (!b.contains("isSpin") || !b["isSpin"].is_boolean()) return std::nullopt;
  r.is_spin = b["isSpin"].get<bool>();
  // The array must be present but may be empty; a single non-string element rejects the whole
  // body.
  if (!b.contains("coupons") || !b["coupons"].is_array()) return std::nullopt;
  for (const auto& c : b["coupons"]) {
    if (!c.is_string()) return std::nullopt;
    r.coupons.push_back(c.get<std::string>());
  }
  return r;
}

}  // namespace

// One DonationStore shared by every handler here; each lambda holds a shared_ptr copy, so the
// store lives as long as the handlers.
void register_store_routes(RouteContext& ctx) {
  auto store =
      std::make_shared<DonationStore>(ctx.db, ctx.settings);

  ctx.server.Get("/api/packages", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate(ctx, req, res)) return;
    reply_json(res, 200, {{"success", true}, {"data", store->packages()}});
  });

  ctx.server.Get("/api/gateways", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate(ctx, req, res)) return;
    reply_json(res, 200, {{"success", true}, {"data", store->gateways()}});
  });

  ctx.server.Post("/api/cupom/validate", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate(ctx, req, res)) return;
    auto body = read_json_body(req, res);
    if (!body) return;
    if (!body->contains("cupomName") || !(*body)["cupomName"].is_string()) {
      reply_failure(res, 400, "Informe o código do cupom");
      return;
    }
    std::optional<std::int64_t> package_id;
    // packageId is optional: absent or not an integer, it is left empty and the coupon is checked
    // without a package.
    if (auto it = body->find("packageId"); it != body->end() && it->is_number_integer()) package_id = it->get<std::int64_t>();
    auto coupon = store->coupon((*body)["cupomName"].get<std::string>(), package_id);
    // The store answers with either a refusal, whose status and text are passed on as they are, or
    // the coupon's JSON.
    if (auto* refusal = std::get_if<StoreRefusal>(&coupon)) {
      reply_failure(res, refusal->status, refusal->text);
      return;
    }
    reply_json(res, 200, {{"success", true}, {"data", {{"cupom", std::get<json>(coupon)}}}});
  });

  ctx.server.Post("/api/donations/create", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    auto body = read_json_body(req, res);
    if (!body) return;
    auto order = read_order(*body);
    if (!order) {
      reply_failure(res, 400, "Dados do pedido inválidos");
      return;
    }
    // The order is created for the authenticated user alone, whatever the body claims.
    auto outcome = store->create_order(caller->user.id, *order, own_address(req));
    if (auto* refusal = std::get_if<StoreRefusal>(&outcome)) {
      reply_failure(res, refusal->status, refusal->text);
      return;
    }
    const auto& created = std::get<CreatedOrder>(outcome);
    json answer = {{"success", true}, {"orderId", created.id}, {"message", "Pedido criado com sucesso!"}};
    // paymentUrl appears only when the store gave one; otherwise the member is left out.
    if (!created.payment_url.empty()) answer["paymentUrl"] = created.payment_url;
    reply_json(res, 200, answer);
  });

  ctx.server.Get(R"(/api/donations/order/([^/]+))", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    auto id = parse_id(req.matches[1]);
    // An invalid id skips the lookup, so a bad id and an unknown or foreign order both answer 404
    // alike.
    auto order = id ? store->order(caller->user.id, *id, own_address(req)) : std::nullopt;
    if (!order) {
      reply_failure(res, 404, "Pedido não encontrado");
      return;
    }
    reply_json(res, 200, {{"success", true}, {"data", *order}});
  });

  ctx.server.Get("/api/donations/orders", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
    auto caller = authenticate(ctx, req, res);
    if (!caller) return;
    // A missing or invalid value gives the fallback, a valid one is capped: limit=500 gives 100,
    // limit=0 gives 10, page=abc gives 1.
    auto number = [&](const char* key, std::int64_t fallback, std::int64_t most) {
      auto v = req.has_param(key) ? parse_id(req.get_param_value(key)) : std::nullopt;
      return v ? std::min(*v, most) : fallback;
    };
    json page = store->orders(caller->user.id, number("page", 1, 1'000'000), number("limit", 10, 100));
    // The store's result is split into data and pagination at the top level of the answer.
    reply_json(res, 200, {{"success", true}, {"data", page["data"]}, {"pagination", page["pagination"]}});
  });

  // The redirect gateway's page in demo mode: it only says the order will be confirmed by itself.
  if (!ctx.settings.demo_mode) return;
  // Registered only when demo mode was on at start; the \d+ capture keeps the id to digits before
  // it is placed in the HTML.
  ctx.server.Get(R"(/pay/demo/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    res.set_content(
        "<!doctype html><html lang=\"pt-BR\"><meta charset=\"utf-8\"><title>Pagamento</title>"
        "<body style=\"font-family:sans-serif;background:#18181b;color:#fafaf9;padding:2rem\">"
        "<h1>Pagamento de demonstração</h1><p>Pedido #" +
            id + ": o pagamento será confirmado automaticamente em instantes.</p></body></html>",
        "text/html; charset=utf-8");
  });
}

}  // namespace game_service
