#pragma once
// Bans: a player kept out until a given time, for a reason the sign-in tells them. Unlike switching an
// account off (PlayerAdmin::set_disabled) a ban ends by itself; both end the player's sessions at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.h"
#include "stores/operator_audit.h"

namespace game_service {

struct Ban {
  std::int64_t id = 0;
  std::string player;
  std::string reason;
  std::string starts_at;
  std::string ends_at;
  std::string banned_by;
};

// The ban in force for the account now (the one that ends last), or nullopt.
std::optional<Ban> active_ban(Database& db, std::int64_t user_id);

// Bans the player until `ends_at` (ISO 8601 UTC, in the future) and ends every session of the account.
// Nullopt when no account has the name.
std::optional<Ban> ban_player(Database& db, const std::string& player, const std::string& ends_at, const Actor& by);

// Lifts every ban in force on the player. How many were lifted, or nullopt when no account has the name.
std::optional<int> lift_bans(Database& db, const std::string& player, const Actor& by);

// Bans in force now, the soonest to end first.
std::vector<Ban> bans_in_force(Database& db);

// The sign-in's text for a banned player, the end given in Brasília time: "Sua conta está suspensa até
// 31/12/2026 às 20:59 (horário de Brasília). Motivo: ...".
std::string ban_text(const Ban& ban);

}  // namespace game_service
