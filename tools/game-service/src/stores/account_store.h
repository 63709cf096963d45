#pragma once
// Accounts and sessions in the database. Passwords arrive here already hashed; tokens arrive in clear
// and only their SHA-256 is stored or looked up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.h"

namespace game_service {

struct User {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::string password_hash;
  bool is_operator = false;
  std::int64_t token_version = 1;
  std::string created_at;
  // Switched off by the operator: cannot sign in, and every token of it is refused.
  bool disabled = false;
};

struct Session {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t token_version = 0;
  std::string device_name;
  std::string location;
  std::string created_at;
  std::string last_active;
  std::string expires_at;
};

// Why a token was not accepted; each maps to one `code` of the answer.
enum class TokenState { Valid, Invalid, Expired, VersionMismatch, Terminated };

struct TokenCheck {
  TokenState state = TokenState::Invalid;
  std::optional<User> user;
  std::optional<Session> session;
};

class AccountStore {
 public:
  AccountStore(Database& db, int token_ttl_hours) : db_(db), token_ttl_hours_(token_ttl_hours) {}

  std::optional<User> find_user_by_name(const std::string& name);
  std::optional<User> find_user(std::int64_t id);
  // Nullopt when the name is taken.
  std::optional<std::int64_t> create_user(const std::string& name, const std::string& email,
                                          const std::string& password_hash, bool is_operator);

  // Opens a session and returns its bearer token (the only time it exists in clear).
  std::string open_session(const User& user, const std::string& device_name, const std::string& location);
  // Looks the token up and, when valid, records the activity.
  TokenCheck check_token(const std::string& token);

  std::vector<Session> active_sessions(const User& user);
  // Ends one session of the user (never another account's). False when there was none to end.
  bool end_session(std::int64_t user_id, std::int64_t session_id, const std::string& ended_by);
  // Ends every session of the user but `keep`; they then meet a token version mismatch.
  void end_other_sessions(std::int64_t user_id, std::int64_t keep);
  void change_password(std::int64_t user_id, const std::string& new_hash, std::int64_t keep_session);
  // The same password hashed under new parameters: sessions stay open. Only replaces `old_hash`, so a
  // password changed in the meantime is kept.
  void rehash_password(std::int64_t user_id, const std::string& old_hash, const std::string& new_hash);

 private:
  void bump_token_version(Connection& c, std::int64_t user_id, std::int64_t keep);

  Database& db_;
  int token_ttl_hours_;
};

}  // namespace game_service
