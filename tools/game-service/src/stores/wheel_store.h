#pragma once
// The prize wheel: prizes and their rarities, each player's spins, the draw (on the service, weighted by
// rarity), and the prizes won but not yet collected.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <variant>

#include "stores/donation_store.h"
#include "storage/database.h"

namespace game_service {

struct WheelPrize {
  std::int64_t id = 0;
  std::string name;
  std::string type;
  std::int64_t value = 0;
  std::string image;
  std::int64_t weight = 0;
};

// Picks the index of the prize drawn, each prize weighted by its `weight`. `uniform(n)` answers a
// uniformly drawn number in [0, n).
std::size_t draw_prize(const std::vector<WheelPrize>& prizes,
                       const std::function<std::uint64_t(std::uint64_t)>& uniform);

class WheelStore {
 public:
  // `starting_spins`: what a player who never had a balance starts with (demo).
  WheelStore(Database& db, int starting_spins) : db_(db), starting_spins_(starting_spins) {}

  std::int64_t spins(std::int64_t user_id);
  nlohmann::json details();
  nlohmann::json pending(std::int64_t user_id);

  // Spends one spin and answers the prize won {id, name, message?}.
  std::variant<nlohmann::json, StoreRefusal> spin(std::int64_t user_id);
  // Moves all pending wheel cash to the account, once: two collections at the same time credit it once.
  // Answers the amount collected; 0 when there was none.
  std::int64_t collect_cash(std::int64_t user_id);

 private:
  // Called inside a transaction on `c`.
  void ensure_balance(Connection& c, std::int64_t user_id);

  Database& db_;
  int starting_spins_;
};

}  // namespace game_service
