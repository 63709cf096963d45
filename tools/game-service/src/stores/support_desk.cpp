/*
 * Performs the support desk's changes to balances and prizes. refund_order and grant move cash or
 * spins through balance_of and add_to_balance, which choose account_cash or wheel_spin_balance by
 * a flag. Each writes its audit entry in the same transaction before commit. deliver_prize claims
 * an item win with a conditional UPDATE, so only one caller gets Done. The two listings read
 * wheel_wins through kWinColumns and read_win. Early returns inside transact leave before commit,
 * and the outcome field says why.
 */
#include "stores/support_desk.h"

#include "auth/credentials.h"
#include "stores/operator_audit.h"
#include "stores/player_admin.h"

namespace game_service {
namespace {

// A positive number gets a leading plus, a negative number already carries its minus, and 0 stays
// bare: 5 gives "+5", -5 gives "-5".
std::string signed_text(std::int64_t n) { return (n > 0 ? "+" : "") + std::to_string(n); }

// A player without a balance row reads as 0.
std::int64_t balance_of(Connection& c, bool spins, std::int64_t user_id) {
  auto q = c.prepare(spins ? "SELECT spins FROM wheel_spin_balance WHERE user_id = ?1"
                           : "SELECT cash FROM account_cash WHERE user_id = ?1");
  q.bind(1, user_id);
  return q.step() ? q.integer(0) : 0;
}

// Adds `delta` (negative: takes away) to a balance; a new spin balance starts at `starting_spins`.
void add_to_balance(Connection& c, bool spins, std::int64_t user_id, std::int64_t delta, std::int64_t starting_spins) {
  // For spins, a new row stores starting_spins plus delta, so a start of 3 and a delta of 10 give
  // 13. An existing row just adds delta and ignores starting_spins. A new cash row holds delta
  // alone.
  if (spins)
    c.prepare(
         "INSERT INTO wheel_spin_balance (user_id, spins) VALUES (?1, ?2 + ?3) "
         "ON CONFLICT(user_id) DO UPDATE SET spins = wheel_spin_balance.spins + ?2")
        .bind(1, user_id)
        .bind(2, delta)
        .bind(3, starting_spins)
        .run();
  else
    c.prepare(
         "INSERT INTO account_cash (user_id, cash) VALUES (?1, ?2) "
         "ON CONFLICT(user_id) DO UPDATE SET cash = account_cash.cash + ?2")
        .bind(1, user_id)
        .bind(2, delta)
        .run();
}

// The COALESCEs make an undelivered win read back with an empty delivered_at and delivered_by.
constexpr const char* kWinColumns =
    "w.id, u.name, w.prize_name, w.type, w.created_at, COALESCE(w.collected_at, ''), COALESCE(w.delivered_by, '') "
    "FROM wheel_wins w JOIN users u ON u.id = w.user_id ";

PrizeWin read_win(const Statement& q) {
  return {q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6)};
}

}  // namespace

Refund refund_order(Database& db, std::int64_t order_id, const Actor& by, bool allow_negative) {
  return transact(db, [&](Connection& c) {
    Transaction tx(c);
    Refund r;
    std::int64_t user_id = 0;
    std::string status;
    {
      // One read gathers the owner, status, kind, credited amount and the count of earlier
      // refunds, so the checks below need no further query.
      auto q = c.prepare(
          "SELECT o.user_id, u.name, o.status, o.is_spin, o.final_cash_amount, o.spins_granted, "
          "(SELECT COUNT(*) FROM order_refunds f WHERE f.order_id = o.id) "
          "FROM donation_orders o JOIN users u ON u.id = o.user_id WHERE o.id = ?1");
      q.bind(1, order_id);
      // An unknown order returns the default Refund, whose outcome is NotFound.
      if (!q.step()) return r;
      user_id = q.integer(0);
      r.player = q.text(1);
      status = q.text(2);
      r.is_spin = q.integer(3) != 0;
      // A spin order's amount is the spins it granted. A cash order's amount is the cash it
      // finally credited.
      r.amount = r.is_spin ? q.integer(5) : q.integer(4);
      // This check comes before the status check, so an order with any refund row is reported
      // AlreadyRefunded whatever its status.
      if (q.integer(6) != 0) {
        r.outcome = RefundOutcome::AlreadyRefunded;
        return r;
      }
    }
    if (status != "completed") {
      r.outcome = RefundOutcome::NotCompleted;
      return r;
    }
    r.balance = balance_of(c, r.is_spin, user_id);
    // Without allow_negative, the whole amount must still be in the balance. A balance of 40
    // against an order of 50 is refused as Spent with balance 40. With allow_negative, the refund
    // goes through and leaves -10.
    if (r.balance < r.amount && !allow_negative) {
      r.outcome = RefundOutcome::Spent;
      return r;
    }
    // Passing starting_spins 0 means that refunding spins for a player with no balance row creates
    // one at minus the amount.
    add_to_balance(c, r.is_spin, user_id, -r.amount, 0);
    // The new balance is computed from the value read above, not read again.
    r.balance -= r.amount;
    // The refund row stores the taken amount in the column for its kind and 0 in the other. The
    // row's existence makes a later refund of this order AlreadyRefunded.
    c.prepare(
         "INSERT INTO order_refunds (order_id, refunded_at, refunded_by, reason, cash_taken, spins_taken) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, order_id)
        .bind(2, iso_time_now())
        .bind(3, by.name)
        .bind(4, by.reason)
        .bind(5, r.is_spin ? std::int64_t{0} : r.amount)
        .bind(6, r.is_spin ? r.amount : std::int64_t{0})
        .run();
    const char* unit = r.is_spin ? " spins" : " cash";
    // The detail shows the signed change and the new balance, for example "-50 cash, balance 10
    // cash".
    record_audit(c, {.operator_name = by.name,
                     .action = "orders refund",
                     .player = r.player,
                     .target = "order " + std::to_string(order_id),
                     .reason = by.reason,
                     .detail = signed_text(-r.amount) + unit + ", balance " + std::to_string(r.balance) + unit});
    tx.commit();
    r.outcome = RefundOutcome::Done;
    return r;
  });
}

std::optional<std::int64_t> grant(Database& db, const std::string& player, GrantKind kind, std::int64_t amount,
                                  int starting_spins, const Actor& by) {
  const bool spins = kind == GrantKind::Spins;
  return transact(db, [&](Connection& c) -> std::optional<std::int64_t> {
    Transaction tx(c);
    auto account = account_named(c, player);
    if (!account) return std::nullopt;
    const std::int64_t user_id = account->id;
    const std::string& name = account->name;
    // starting_spins matters only when the player has no spin row yet. A cash grant ignores it.
    add_to_balance(c, spins, user_id, amount, starting_spins);
    // Reading the balance back gives the stored total, including any starting spins the insert
    // added.
    const std::int64_t balance = balance_of(c, spins, user_id);
    const char* unit = spins ? " spins" : " cash";
    record_audit(c, {.operator_name = by.name,
                     .action = "players grant",
                     .player = name,
                     .target = "",
                     .reason = by.reason,
                     .detail = signed_text(amount) + unit + ", balance " + std::to_string(balance) + unit});
    tx.commit();
    return balance;
  });
}

std::vector<PrizeWin> pending_item_prizes(Database& db, const std::string& player) {
  auto c = db.lease();
  auto q = c->prepare(std::string("SELECT ") + kWinColumns +
                       "WHERE w.type = 'ITEM' AND w.collected_at IS NULL AND (?1 = '' OR u.name = ?1) ORDER BY w.id");
  q.bind(1, player);
  std::vector<PrizeWin> out;
  while (q.step()) out.push_back(read_win(q));
  return out;
}

std::vector<PrizeWin> recent_item_prizes(Database& db, const std::string& player, std::int64_t limit) {
  auto c = db.lease();
  auto q = c->prepare(std::string("SELECT ") + kWinColumns +
                       "WHERE w.type = 'ITEM' AND (?1 = '' OR u.name = ?1) ORDER BY w.id DESC LIMIT ?2");
  q.bind(1, player).bind(2, limit);
  std::vector<PrizeWin> out;
  while (q.step()) out.push_back(read_win(q));
  return out;
}

Delivery deliver_prize(Database& db, std::int64_t win_id, const Actor& by) {
  return transact(db, [&](Connection& c) {
    Transaction tx(c);
    Delivery d;
    {
      auto q = c.prepare(std::string("SELECT ") + kWinColumns + "WHERE w.id = ?1");
      q.bind(1, win_id);
      // An unknown id returns the default Delivery, NotFound with an empty prize.
      if (!q.step()) return d;
      d.prize = read_win(q);
    }
    // Non-item wins are refused with the prize filled in, so the caller can show what it was.
    if (d.prize.type != "ITEM") {
      d.outcome = DeliveryOutcome::NotAnItem;
      return d;
    }
    const std::string now = iso_time_now();
    // The collected_at IS NULL condition lets only one delivery change the row. A second delivery
    // of the same prize changes nothing and reports AlreadyDelivered.
    c.prepare("UPDATE wheel_wins SET collected_at = ?1, delivered_by = ?2 WHERE id = ?3 AND collected_at IS NULL")
        .bind(1, now)
        .bind(2, by.name)
        .bind(3, win_id)
        .run();
    if (c.changes() == 0) {
      d.outcome = DeliveryOutcome::AlreadyDelivered;
      return d;
    }
    // The prize read earlier still shows it as pending, so the new values are copied in for the
    // caller.
    d.prize.delivered_at = now;
    d.prize.delivered_by = by.name;
    record_audit(c, {.operator_name = by.name,
                     .action = "prizes deliver",
                     .player = d.prize.player,
                     .target = "prize " + std::to_string(win_id),
                     .reason = by.reason,
                     .detail = d.prize.prize_name});
    tx.commit();
    d.outcome = DeliveryOutcome::Done;
    return d;
  });
}

}  // namespace game_service
