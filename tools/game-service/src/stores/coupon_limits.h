#pragma once
// Use limits of coupons: how many orders may name a coupon in all and per player. Called inside the
// checkout's transaction, so the count and the order that follows it are not split by another checkout.
#include <cstdint>
#include <string>

#include "storage/database.h"

namespace game_service {

// Why the player cannot use coupon `coupon_id` once more, in the player's words; empty when he can.
std::string coupon_use_problem(Connection& conn, std::int64_t coupon_id, std::int64_t user_id);

}  // namespace game_service
