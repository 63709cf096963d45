#pragma once
// Marking donation orders paid, failed or cancelled: by the demo gateways, by the operator's command and by
// the payment processor's notification. Cash or spins are credited in the same transaction as the change
// from "pending", and only by that change, so an order is credited once whoever marks it paid and however
// often they do.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.h"
#include "stores/operator_audit.h"

namespace game_service {

// Called inside an open transaction on `c`. Moves a pending order to "completed" and
// credits its cash, or its spins (a player without a wheel balance gets `starting_spins` first). False
// when the order was not pending, so nothing was credited.
bool complete_pending_order(Connection& c, std::int64_t order_id, int starting_spins, const std::string& paid_by,
                            const std::string& reference);

struct OrderSummary {
  std::int64_t id = 0;
  std::string player;
  std::string status;
  bool is_spin = false;
  std::string gateway;
  std::int64_t final_price = 0;
  std::int64_t final_cash = 0;
  std::int64_t spins = 0;
  std::string created_at;
  std::string completed_at;
  std::string paid_by;
  std::string reference;
  bool demo = false;
};

struct OrderFilter {
  std::string status;  // empty: any
  std::string player;  // empty: any
  std::int64_t limit = 50;
};

// What became of a request to mark an order paid or cancelled.
enum class OrderChange {
  Done,              // the order moved (and was credited, when paid)
  AlreadyDone,       // it already had that status: nothing changed
  NotFound,          // no such order
  NotPending,        // it has another final status: nothing changed
  AmountMismatch,    // the amount paid is not the order's price: nothing changed
  DuplicateNotice,   // this notification was taken into account before: nothing changed
};

const char* order_change_text(OrderChange change);

struct PaymentNotice {
  std::string notification_id;
  std::int64_t order_id = 0;
  std::string status;  // "paid" or "failed"
  std::int64_t amount = 0;
};

class OrderPayments {
 public:
  OrderPayments(Database& db, int starting_spins) : db_(db), starting_spins_(starting_spins) {}

  std::vector<OrderSummary> list(const OrderFilter& filter);
  std::optional<OrderSummary> find(std::int64_t order_id);

  // The operator's confirmation of a payment seen outside the service (a Pix transfer on the bank
  // statement); `reference` is the operator's note. Written to the audit record when done.
  OrderChange confirm(std::int64_t order_id, const std::string& reference, const Actor& by);
  // Only a pending order can be cancelled: a paid one was credited already. Audited like confirm.
  OrderChange cancel(std::int64_t order_id, const Actor& by);
  // A notification of the payment processor whose signature was checked.
  OrderChange apply_notice(const PaymentNotice& notice);

 private:
  Database& db_;
  int starting_spins_;
};

}  // namespace game_service
