#include "stores/account_store.h"

#include "auth/credentials.h"

namespace game_service {
namespace {

constexpr const char* kUserColumns =
    "id, name, email, password_hash, is_operator, token_version, created_at, disabled_at IS NOT NULL";
constexpr const char* kSessionColumns =
    "id, user_id, token_version, device_name, location, created_at, last_active, expires_at";

User read_user(const Statement& q, int first = 0) {
  User u;
  u.id = q.integer(first);
  u.name = q.text(first + 1);
  u.email = q.text(first + 2);
  u.password_hash = q.text(first + 3);
  u.is_operator = q.integer(first + 4) != 0;
  u.token_version = q.integer(first + 5);
  u.created_at = q.text(first + 6);
  u.disabled = q.integer(first + 7) != 0;
  return u;
}

Session read_session(const Statement& q, int first = 0) {
  Session s;
  s.id = q.integer(first);
  s.user_id = q.integer(first + 1);
  s.token_version = q.integer(first + 2);
  s.device_name = q.text(first + 3);
  s.location = q.text(first + 4);
  s.created_at = q.text(first + 5);
  s.last_active = q.text(first + 6);
  s.expires_at = q.text(first + 7);
  return s;
}

}  // namespace

std::optional<User> AccountStore::find_user_by_name(const std::string& name) {
  auto c = db_.lease();
  auto q = c->prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE name = ?1");
  q.bind(1, name);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

std::optional<User> AccountStore::find_user(std::int64_t id) {
  auto c = db_.lease();
  auto q = c->prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?1");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

std::optional<std::int64_t> AccountStore::create_user(const std::string& name, const std::string& email,
                                                      const std::string& password_hash, bool is_operator) {
  auto c = db_.lease();
  // The name's uniqueness ignores case (the column's collation on both engines).
  auto q = c->prepare(
      "INSERT INTO users (name, email, password_hash, is_operator, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT DO NOTHING RETURNING id");
  q.bind(1, name).bind(2, email).bind(3, password_hash).bind(4, std::int64_t{is_operator ? 1 : 0}).bind(5, iso_time_now());
  if (!q.step()) return std::nullopt;
  return q.integer(0);
}

std::string AccountStore::open_session(const User& user, const std::string& device_name, const std::string& location) {
  std::string token = new_bearer_token();
  std::string now = iso_time_now();
  auto c = db_.lease();
  // The version is read inside the lock so a concurrent "end other sessions" cannot be missed.
  std::int64_t version = user.token_version;
  {
    auto q = c->prepare("SELECT token_version FROM users WHERE id = ?1");
    q.bind(1, user.id);
    if (q.step()) version = q.integer(0);
  }
  c->prepare(
         "INSERT INTO sessions (user_id, token_hash, token_version, device_name, location, created_at, last_active, "
         "expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7)")
      .bind(1, user.id)
      .bind(2, sha256_hex(token))
      .bind(3, version)
      .bind(4, device_name)
      .bind(5, location)
      .bind(6, now)
      .bind(7, iso_time_in_hours(token_ttl_hours_))
      .run();
  return token;
}

TokenCheck AccountStore::check_token(const std::string& token) {
  TokenCheck out;
  if (token.empty()) return out;
  std::string now = iso_time_now();
  auto c = db_.lease();
  auto q = c->prepare(std::string("SELECT s.id, s.user_id, s.token_version, s.device_name, s.location, s.created_at, "
                                   "s.last_active, s.expires_at, s.ended_at IS NOT NULL, s.ended_by, u.") +
                       "id, u.name, u.email, u.password_hash, u.is_operator, u.token_version, u.created_at, "
                       "u.disabled_at IS NOT NULL "
                       "FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?1");
  q.bind(1, sha256_hex(token));
  if (!q.step()) return out;
  Session session = read_session(q);
  bool ended = q.integer(8) != 0;
  std::string ended_by = q.text(9);
  User user = read_user(q, 10);
  // A session its owner ended from another device reads like the ones "end other sessions" ended:
  // the player's text for both is "ended on another device". Only an operator's stop differs.
  if (user.disabled) {
    out.state = TokenState::Terminated;
  } else if (ended) {
    out.state = ended_by == "operator" ? TokenState::Terminated : TokenState::VersionMismatch;
  } else if (session.token_version != user.token_version) {
    out.state = TokenState::VersionMismatch;
  } else if (session.expires_at <= now) {
    out.state = TokenState::Expired;
  } else {
    out.state = TokenState::Valid;
    c->prepare("UPDATE sessions SET last_active = ?1 WHERE id = ?2").bind(1, now).bind(2, session.id).run();
    session.last_active = now;
  }
  out.user = std::move(user);
  out.session = std::move(session);
  return out;
}

std::vector<Session> AccountStore::active_sessions(const User& user) {
  std::string now = iso_time_now();
  auto c = db_.lease();
  auto q = c->prepare(std::string("SELECT ") + kSessionColumns +
                       " FROM sessions WHERE user_id = ?1 AND ended_at IS NULL AND token_version = "
                       "(SELECT token_version FROM users WHERE id = ?1) AND expires_at > ?2 "
                       "ORDER BY last_active DESC, id DESC");
  q.bind(1, user.id).bind(2, now);
  std::vector<Session> out;
  while (q.step()) out.push_back(read_session(q));
  return out;
}

bool AccountStore::end_session(std::int64_t user_id, std::int64_t session_id, const std::string& ended_by) {
  auto c = db_.lease();
  c->prepare("UPDATE sessions SET ended_at = ?1, ended_by = ?2 WHERE id = ?3 AND user_id = ?4 AND ended_at IS NULL")
      .bind(1, iso_time_now())
      .bind(2, ended_by)
      .bind(3, session_id)
      .bind(4, user_id)
      .run();
  return c->changes() > 0;
}

void AccountStore::bump_token_version(Connection& c, std::int64_t user_id, std::int64_t keep) {
  c.prepare("UPDATE users SET token_version = token_version + 1 WHERE id = ?1").bind(1, user_id).run();
  c.prepare(
         "UPDATE sessions SET token_version = (SELECT token_version FROM users WHERE id = ?1) "
         "WHERE id = ?2 AND user_id = ?1")
      .bind(1, user_id)
      .bind(2, keep)
      .run();
}

void AccountStore::end_other_sessions(std::int64_t user_id, std::int64_t keep) {
  transact(db_, [&](Connection& c) {
    Transaction tx(c);
    bump_token_version(c, user_id, keep);
    tx.commit();
  });
}

void AccountStore::rehash_password(std::int64_t user_id, const std::string& old_hash, const std::string& new_hash) {
  auto c = db_.lease();
  c->prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2 AND password_hash = ?3")
      .bind(1, new_hash)
      .bind(2, user_id)
      .bind(3, old_hash)
      .run();
}

void AccountStore::change_password(std::int64_t user_id, const std::string& new_hash, std::int64_t keep_session) {
  transact(db_, [&](Connection& c) {
    Transaction tx(c);
    c.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2").bind(1, new_hash).bind(2, user_id).run();
    bump_token_version(c, user_id, keep_session);
    tx.commit();
  });
}

}  // namespace game_service
