/*
 * Moves donation orders out of "pending" and reads them for the operator. Each change runs in a
 * transaction on a leased connection. It reads the order's status and price, then applies an
 * UPDATE guarded by status = 'pending'. Only when that UPDATE changed a row does it credit the
 * player and write the audit or notification record before committing. The earlier status read
 * only chooses which OrderChange to report; the guarded UPDATE is what decides.
 */
#include "payments/order_payments.h"

#include "auth/credentials.h"
#include "storage/database.h"

namespace game_service {

bool complete_pending_order(Connection& c, std::int64_t order_id, int starting_spins, const std::string& paid_by,
                            const std::string& reference) {
  // The status = 'pending' condition makes this the single point of transition. A second caller on
  // the same order changes no row and credits nothing.
  c.prepare(
        "UPDATE donation_orders SET status = 'completed', completed_at = ?1, paid_by = ?2, payment_reference = ?3 "
        "WHERE id = ?4 AND status = 'pending'")
      .bind(1, iso_time_now())
      .bind(2, paid_by)
      .bind(3, reference)
      .bind(4, order_id)
      .run();
  if (c.changes() == 0) return false;
  // The order is read after the update so the credit uses its stored amounts.
  auto q = c.prepare("SELECT user_id, is_spin, final_cash_amount, spins_granted FROM donation_orders WHERE id = ?1");
  q.bind(1, order_id);
  if (!q.step()) throw DbError("order vanished inside its own transaction");
  const std::int64_t user_id = q.integer(0), cash = q.integer(2), spins = q.integer(3);
  // Orders with is_spin set credit spins; every other order credits cash.
  if (q.integer(1) != 0) {
    // A player's first row starts at starting_spins plus the order's spins, while an existing row
    // only gains the spins. Example: with starting 3 and 5 spins, a new player gets 8 and an
    // existing balance of 2 becomes 7.
    c.prepare(
          "INSERT INTO wheel_spin_balance (user_id, spins) VALUES (?1, ?2 + ?3) "
          "ON CONFLICT(user_id) DO UPDATE SET spins = wheel_spin_balance.spins + ?2")
        .bind(1, user_id)
        .bind(2, spins)
        .bind(3, std::int64_t{starting_spins})
        .run();
  } else {
    // excluded.cash is the value this INSERT tried to write, so an existing balance grows by the
    // order's cash.
    c.prepare(
          "INSERT INTO account_cash (user_id, cash) VALUES (?1, ?2) "
          "ON CONFLICT(user_id) DO UPDATE SET cash = account_cash.cash + excluded.cash")
        .bind(1, user_id)
        .bind(2, cash)
        .run();
  }
  return true;
}

const char* order_change_text(OrderChange change) {
  switch (change) {
    case OrderChange::Done:
      return "done";
    case OrderChange::AlreadyDone:
      return "already done";
    case OrderChange::NotFound:
      return "no such order";
    case OrderChange::NotPending:
      return "the order is no longer pending";
    case OrderChange::AmountMismatch:
      return "the amount is not the order's price";
    case OrderChange::DuplicateNotice:
      return "notification already received";
  }
  // Reached only for a value outside the listed enum cases.
  return "";
}

namespace {

// A refund is kept beside the order (order_refunds); the operator sees it as the order's status.
const std::string kOrderStatus =
    "CASE WHEN EXISTS (SELECT 1 FROM order_refunds f WHERE f.order_id = o.id) THEN 'refunded' ELSE o.status END";

// The text ends with the FROM clause and a trailing space, so callers append their WHERE directly.
// COALESCE turns the NULL payment columns of unpaid orders into "".
const std::string kSummaryColumns =
    "o.id, u.name, " + kOrderStatus + ", o.is_spin, o.gateway_id, o.final_price, o.final_cash_amount, o.spins_granted, "
    "o.created_at, COALESCE(o.completed_at, ''), COALESCE(o.paid_by, ''), COALESCE(o.payment_reference, ''), o.demo "
    "FROM donation_orders o JOIN users u ON u.id = o.user_id ";

// Column indexes follow the order of kSummaryColumns. Adding a column there needs the matching
// read here.
OrderSummary read_summary(const Statement& q) {
  OrderSummary o;
  o.id = q.integer(0);
  o.player = q.text(1);
  o.status = q.text(2);
  o.is_spin = q.integer(3) != 0;
  o.gateway = q.text(4);
  o.final_price = q.integer(5);
  o.final_cash = q.integer(6);
  o.spins = q.integer(7);
  o.created_at = q.text(8);
  o.completed_at = q.text(9);
  o.paid_by = q.text(10);
  o.reference = q.text(11);
  o.demo = q.integer(12) != 0;
  return o;
}

struct OrderState {
  std::string status;
  std::int64_t price = 0;
};

// Returns nullopt when no order has this id.
std::optional<OrderState> order_state(Connection& c, std::int64_t order_id) {
  auto q = c.prepare("SELECT status, final_price FROM donation_orders WHERE id = ?1");
  q.bind(1, order_id);
  if (!q.step()) return std::nullopt;
  return OrderState{q.text(0), q.integer(1)};
}

void record_order_change(Connection& c, std::int64_t order_id, const char* action, const Actor& by,
                         std::string detail) {
  auto q = c.prepare("SELECT u.name FROM donation_orders o JOIN users u ON u.id = o.user_id WHERE o.id = ?1");
  q.bind(1, order_id);
  // An order without a matching user gives an empty player name in the audit record.
  const std::string player = q.step() ? q.text(0) : "";
  record_audit(c, {.operator_name = by.name,
                   .action = action,
                   .player = player,
                   .target = "order " + std::to_string(order_id),
                   .reason = by.reason,
                   .detail = std::move(detail)});
}

}  // namespace

// An empty status or player disables that filter. The status compared is the computed one, so
// filtering on "refunded" finds refunded orders whatever their stored status.
std::vector<OrderSummary> OrderPayments::list(const OrderFilter& filter) {
  auto c = db_.lease();
  auto q = c->prepare(std::string("SELECT ") + kSummaryColumns +
                       "WHERE (?1 = '' OR " + kOrderStatus +
                       " = ?1) AND (?2 = '' OR u.name = ?2) ORDER BY o.id DESC LIMIT ?3");
  q.bind(1, filter.status).bind(2, filter.player).bind(3, filter.limit);
  std::vector<OrderSummary> out;
  while (q.step()) out.push_back(read_summary(q));
  return out;
}

std::optional<OrderSummary> OrderPayments::find(std::int64_t order_id) {
  auto c = db_.lease();
  auto q = c->prepare(std::string("SELECT ") + kSummaryColumns + "WHERE o.id = ?1");
  q.bind(1, order_id);
  if (!q.step()) return std::nullopt;
  return read_summary(q);
}

// A completed order is reported as AlreadyDone before any attempt. Any other non-pending status
// makes complete_pending_order return false, reported as NotPending. Early returns happen before
// commit, and the audit is written only when the order moved.
OrderChange OrderPayments::confirm(std::int64_t order_id, const std::string& reference, const Actor& by) {
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    auto state = order_state(c, order_id);
    if (!state) return OrderChange::NotFound;
    if (state->status == "completed") return OrderChange::AlreadyDone;
    if (!complete_pending_order(c, order_id, starting_spins_, "operator", reference)) return OrderChange::NotPending;
    record_order_change(c, order_id, "orders confirm", by, reference.empty() ? "" : "reference " + reference);
    tx.commit();
    return OrderChange::Done;
  });
}

// Mirrors confirm. An already cancelled order is AlreadyDone; a completed or failed one is
// NotPending, because the UPDATE matches only pending rows.
OrderChange OrderPayments::cancel(std::int64_t order_id, const Actor& by) {
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    auto state = order_state(c, order_id);
    if (!state) return OrderChange::NotFound;
    if (state->status == "cancelled") return OrderChange::AlreadyDone;
    c.prepare("UPDATE donation_orders SET status = 'cancelled' WHERE id = ?1 AND status = 'pending'")
        .bind(1, order_id)
        .run();
    if (c.changes() == 0) return OrderChange::NotPending;
    record_order_change(c, order_id, "orders cancel", by, "");
    tx.commit();
    return OrderChange::Done;
  });
}

OrderChange OrderPayments::apply_notice(const PaymentNotice& notice) {
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    {
      // The duplicate check comes first, so a repeated notification is answered without looking at
      // the order.
      auto seen = c.prepare("SELECT 1 FROM payment_notifications WHERE notification_id = ?1");
      seen.bind(1, notice.notification_id);
      if (seen.step()) return OrderChange::DuplicateNotice;
    }
    auto state = order_state(c, notice.order_id);
    // Unknown orders and wrong amounts return before the notification is recorded, so a later
    // delivery of the same notification is judged afresh.
    if (!state) return OrderChange::NotFound;
    if (notice.amount != state->price) return OrderChange::AmountMismatch;

    OrderChange change = OrderChange::Done;
    // Any status other than "paid" is treated as a failure.
    if (notice.status == "paid") {
      if (!complete_pending_order(c, notice.order_id, starting_spins_, "notification", notice.notification_id))
        change = state->status == "completed" ? OrderChange::AlreadyDone : OrderChange::NotPending;
    } else {
      c.prepare("UPDATE donation_orders SET status = 'failed' WHERE id = ?1 AND status = 'pending'")
          .bind(1, notice.order_id)
          .run();
      if (c.changes() == 0) change = state->status == "failed" ? OrderChange::AlreadyDone : OrderChange::NotPending;
    }
    // Kept whatever became of it, so that the processor's retries of this notification change nothing.
    c.prepare(
          "INSERT INTO payment_notifications (notification_id, order_id, status, amount, received_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, notice.notification_id)
        .bind(2, notice.order_id)
        .bind(3, notice.status)
        .bind(4, notice.amount)
        .bind(5, iso_time_now())
        .run();
    tx.commit();
    return change;
  });
}

}  // namespace game_service
