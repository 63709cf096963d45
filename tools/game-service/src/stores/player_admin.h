#pragma once
// The operator's changes to player accounts, beside what the players do themselves (account_store.h):
// listing, switching an account off and on, removing it, replacing a forgotten password and ending its
// sessions. Each change is written to the audit record (operator_audit.h) in its own transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stores/account_store.h"
#include "stores/operator_audit.h"
#include "storage/database.h"

namespace game_service {

struct PlayerRow {
  User user;
  std::int64_t open_sessions = 0;
  std::int64_t cash = 0;
  std::string disabled_at;
  std::string banned_until;  // the end of the ban in force; empty when none
};

struct Account {
  std::int64_t id = 0;
  std::string name;  // as it was created (names compare without regard to case)
};

// The account with that name, read on `c`; nullopt when none.
std::optional<Account> account_named(Connection& c, const std::string& name);

// Called inside an open transaction on `c`: ends every open session of the account as the operator's stop
// (the player reads that the operator ended it). Returns how many were open.
int end_sessions_by_operator(Connection& c, std::int64_t user_id);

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
  bool set_disabled(const std::string& name, bool disabled, const Actor& by);
  // Removes the account with its sessions, orders, cash and wheel records; manifests it published stay,
  // without its name. False when no account has the name.
  bool remove(const std::string& name, const Actor& by);
  // Replaces the password hash and ends every session of the account. False when no account has the name.
  bool replace_password(const std::string& name, const std::string& new_hash, const Actor& by);
  // Ends every session of the account now. How many were open, or nullopt when no account has the name.
  std::optional<int> end_sessions(const std::string& name, const Actor& by);
  // Open sessions used in the last `minutes`, the most recent first: who is playing now.
  std::vector<OnlineSession> online(int minutes);

 private:

  Database& db_;
};

}  // namespace game_service
