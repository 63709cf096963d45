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

// Called inside an open transaction on `c`: ends every open session of the account as the operator's stop
// (the player reads that the operator ended it).
void end_sessions_by_operator(Connection& c, std::int64_t user_id);

struct OnlineSession {
  std::string player;
  std::string device_name;
  std::string location;
  std::string created_at;
  std::string last_active;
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
  // Open sessions used in the last `minutes`, the most recent first: who is playing now.
  std::vector<OnlineSession> online(int minutes);

 private:

  Database& db_;
};

}  // namespace game_service
