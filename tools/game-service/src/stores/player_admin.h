#pragma once
// The operator's changes to player accounts, beside what the players do themselves (account_store.h):
// listing, switching an account off and on, removing it, and replacing a forgotten password.
#include <cstdint>
#include <string>
#include <vector>

#include "stores/account_store.h"
#include "storage/database.h"

namespace game_service {

struct PlayerRow {
  User user;
  std::int64_t open_sessions = 0;
  std::int64_t cash = 0;
  std::string disabled_at;
};

class PlayerAdmin {
 public:
  explicit PlayerAdmin(Database& db) : db_(db) {}

  std::vector<PlayerRow> list();
  // Switching off ends every session of the account at once (the player reads that the operator ended
  // it). False when no account has the name.
  bool set_disabled(const std::string& name, bool disabled);
  // Removes the account with its sessions, orders, cash and wheel records; manifests it published stay,
  // without its name. False when no account has the name.
  bool remove(const std::string& name);
  // Replaces the password hash and ends every session of the account. False when no account has the name.
  bool replace_password(const std::string& name, const std::string& new_hash);

 private:
  void end_sessions(Connection& c, std::int64_t user_id);

  Database& db_;
};

}  // namespace game_service
