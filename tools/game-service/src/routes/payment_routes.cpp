// POST /payments/notification: the operator's payment processor tells the service that an order was paid
// (or that its payment failed). The body is JSON {notificationId, orderId, status: "paid" | "failed",
// amount (centavos)}, signed with HMAC-SHA256 over the raw body in X-Payment-Signature ("sha256=<hex>")
// with the secret shared with the processor. Off while no secret is set.
//
// Answers are for the processor, whose retries stop at a 2xx: a notification taken into account (or seen
// before) answers 200, one that cannot be (unknown order, wrong amount, an order cancelled meanwhile)
// answers 4xx and changes nothing, so that the operator finds it in the log and settles it by hand.
#include <iostream>
#include <memory>

#include "payments/order_payments.h"
#include "payments/payment_signature.h"
#include "routes/route_context.h"

namespace game_service {
namespace {

std::optional<PaymentNotice> read_notice(const nlohmann::json& b) {
  PaymentNotice n;
  auto id = b.find("notificationId");
  auto order = b.find("orderId");
  auto status = b.find("status");
  auto amount = b.find("amount");
  if (id == b.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
      id->get_ref<const std::string&>().size() > 200)
    return std::nullopt;
  if (order == b.end() || !order->is_number_integer() || amount == b.end() || !amount->is_number_integer())
    return std::nullopt;
  if (status == b.end() || !status->is_string() || (*status != "paid" && *status != "failed")) return std::nullopt;
  n.notification_id = id->get<std::string>();
  n.order_id = order->get<std::int64_t>();
  n.status = status->get<std::string>();
  n.amount = amount->get<std::int64_t>();
  return n;
}

void notification(RouteContext& ctx, OrderPayments& payments, const httplib::Request& req, httplib::Response& res) {
  const std::string signature = req.get_header_value("X-Payment-Signature");
  if (!payment_signature_matches(ctx.settings.payment_secret, req.body, signature)) {
    if (!payment_signature_matches(ctx.settings.payment_secret_previous, req.body, signature)) {
      std::cerr << "game-service: payment notification refused: bad signature (from " << req.remote_addr << ")"
                << std::endl;
      reply_failure(res, 401, "invalid signature");
      return;
    }
    // Tells the operator when the rotation is over: once this line stops, the previous secret can go.
    std::cerr << "game-service: payment notification signed with the previous secret "
                 "(GAME_SERVICE_PAYMENT_SECRET_PREVIOUS)" << std::endl;
  }
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  auto notice = body.is_object() ? read_notice(body) : std::nullopt;
  if (!notice) {
    reply_failure(res, 400, "expected {notificationId, orderId, status: paid|failed, amount}");
    return;
  }
  OrderChange change = payments.apply_notice(*notice);
  std::cerr << "game-service: payment notification " << notice->notification_id << " for order " << notice->order_id
            << " (" << notice->status << ", " << notice->amount << " centavos): " << order_change_text(change)
            << std::endl;
  switch (change) {
    case OrderChange::Done:
    case OrderChange::AlreadyDone:
    case OrderChange::DuplicateNotice:
      reply_json(res, 200, {{"success", true}, {"message", order_change_text(change)}});
      return;
    case OrderChange::NotFound:
      reply_failure(res, 404, order_change_text(change));
      return;
    case OrderChange::AmountMismatch:
    case OrderChange::NotPending:
      reply_failure(res, 409, order_change_text(change));
      return;
  }
}

}  // namespace

void register_payment_routes(RouteContext& ctx) {
  if (ctx.settings.payment_secret.empty()) return;
  auto payments = std::make_shared<OrderPayments>(ctx.db, ctx.settings.starting_spins());
  ctx.server.Post("/payments/notification", [&ctx, payments](const httplib::Request& req, httplib::Response& res) {
    notification(ctx, *payments, req, res);
  });
}

}  // namespace game_service
