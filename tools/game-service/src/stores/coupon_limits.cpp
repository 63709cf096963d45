/*
 * Checks a coupon's stored limits against the orders that name it in either coupon column. The
 * overall limit is checked first, then the per-player one, and the first limit reached is returned
 * as a message for the player.
 */
#include "stores/coupon_limits.h"

namespace game_service {
namespace {

// Orders that hold a use: all but those given up.
constexpr const char* kUsesOf =
    "SELECT COUNT(*) FROM donation_orders WHERE (coupon_id = ?1 OR second_coupon_id = ?1) "
    "AND status NOT IN ('cancelled', 'failed')";

}  // namespace

std::string coupon_use_problem(Connection& conn, std::int64_t coupon_id, std::int64_t user_id) {
  auto limits = conn.prepare("SELECT max_uses, max_uses_per_player FROM coupons WHERE id = ?1");
  limits.bind(1, coupon_id);
  if (!limits.step()) return {};
  if (!limits.is_null(0)) {
    auto q = conn.prepare(kUsesOf);
    q.bind(1, coupon_id);
    // With max_uses 10 and 10 counted orders, 10 >= 10 refuses; a limit of 0 refuses every use.
    if (q.step() && q.integer(0) >= limits.integer(0)) return "Este cupom atingiu o limite de usos";
  }
  if (!limits.is_null(1)) {
    auto q = conn.prepare(std::string(kUsesOf) + " AND user_id = ?2");
    q.bind(1, coupon_id).bind(2, user_id);
    if (q.step() && q.integer(0) >= limits.integer(1)) return "Você já usou este cupom o número máximo de vezes";
  }
  return {};
}

}  // namespace game_service
