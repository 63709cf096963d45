#pragma once
// The support desk's changes to money and prizes: refunding a paid order, granting cash or spins, and
// delivering the item prizes of the wheel. Each runs in one transaction through transact(), with its
// audit record (operator_audit.h), so that it happens exactly once whichever instance or terminal asks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.h"
#include "stores/operator_audit.h"

namespace game_service {

enum class RefundOutcome {
  Done,
  NotFound,
  NotCompleted,     // pending, failed or cancelled: nothing was credited, so nothing to take back
  AlreadyRefunded,
  Spent,            // the balance is below what the order credited, and negatives were not allowed
};

struct Refund {
  RefundOutcome outcome = RefundOutcome::NotFound;
  std::string player;
  bool is_spin = false;
  std::int64_t amount = 0;   // cash or spins the order credited
  std::int64_t balance = 0;  // the balance after the refund (before it, when refused)
};

// Marks a completed order refunded and takes back its cash (or spins) from the balance. Refused with
// Spent when the balance no longer holds them, unless `allow_negative`, which leaves a debt.
Refund refund_order(Database& db, std::int64_t order_id, const Actor& by, bool allow_negative);

enum class GrantKind { Cash, Spins };

// Adds `amount` (> 0) to the player's cash or spins (a player without a wheel balance gets
// `starting_spins` first, as a spin order does). The new balance, or nullopt when no account has the name.
std::optional<std::int64_t> grant(Database& db, const std::string& player, GrantKind kind, std::int64_t amount,
                                  int starting_spins, const Actor& by);

struct PrizeWin {
  std::int64_t id = 0;
  std::string player;
  std::string prize_name;
  std::string type;
  std::string created_at;
  std::string delivered_at;  // empty while pending
  std::string delivered_by;
};

// Item prizes won and not yet delivered, the oldest first; `player` empty: everyone's.
std::vector<PrizeWin> pending_item_prizes(Database& db, const std::string& player);
// The newest `limit` item prizes, delivered or not.
std::vector<PrizeWin> recent_item_prizes(Database& db, const std::string& player, std::int64_t limit);

enum class DeliveryOutcome { Done, NotFound, NotAnItem, AlreadyDelivered };

struct Delivery {
  DeliveryOutcome outcome = DeliveryOutcome::NotFound;
  PrizeWin prize;
};

// Marks an item prize delivered in game, once: a second delivery of the same prize changes nothing and
// says AlreadyDelivered, so whoever hands the item over in game does so only on Done.
Delivery deliver_prize(Database& db, std::int64_t win_id, const Actor& by);

}  // namespace game_service
