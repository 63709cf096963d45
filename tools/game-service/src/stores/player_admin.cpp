#include "stores/player_admin.h"

#include "auth/credentials.h"
#include "storage/database.h"

namespace game_service {
namespace {

std::optional<std::int64_t> user_id_of(Connection& c, const std::string& name) {
  auto q = c.prepare("SELECT id FROM users WHERE name = ?1");
  q.bind(1, name);
  if (!q.step()) return std::nullopt;
  return q.integer(0);
}

}  // namespace

std::vector<PlayerRow> PlayerAdmin::list() {
  auto c = db_.lease();
  auto q = c->prepare(
      "SELECT u.id, u.name, u.email, u.is_operator, u.created_at, COALESCE(u.disabled_at, ''), "
      "(SELECT COUNT(*) FROM sessions s WHERE s.user_id = u.id AND s.ended_at IS NULL "
      " AND s.token_version = u.token_version AND s.expires_at > ?1), "
      "COALESCE((SELECT cash FROM account_cash c WHERE c.user_id = u.id), 0) "
      "FROM users u ORDER BY u.name");
  q.bind(1, iso_time_now());
  std::vector<PlayerRow> out;
  while (q.step()) {
    PlayerRow row;
    row.user.id = q.integer(0);
    row.user.name = q.text(1);
    row.user.email = q.text(2);
    row.user.is_operator = q.integer(3) != 0;
    row.user.created_at = q.text(4);
    row.disabled_at = q.text(5);
    row.user.disabled = !row.disabled_at.empty();
    row.open_sessions = q.integer(6);
    row.cash = q.integer(7);
    out.push_back(std::move(row));
  }
  return out;
}

void end_sessions_by_operator(Connection& c, std::int64_t user_id) {
  c.prepare("UPDATE sessions SET ended_at = ?1, ended_by = 'operator' WHERE user_id = ?2 AND ended_at IS NULL")
      .bind(1, iso_time_now())
      .bind(2, user_id)
      .run();
}

bool PlayerAdmin::set_disabled(const std::string& name, bool disabled) {
  auto c = db_.lease();
  Transaction tx(*c);
  auto id = user_id_of(*c, name);
  if (!id) return false;
  if (disabled) {
    c->prepare("UPDATE users SET disabled_at = COALESCE(disabled_at, ?1) WHERE id = ?2")
        .bind(1, iso_time_now())
        .bind(2, *id)
        .run();
    end_sessions_by_operator(*c, *id);
  } else {
    c->prepare("UPDATE users SET disabled_at = NULL WHERE id = ?1").bind(1, *id).run();
  }
  tx.commit();
  return true;
}

bool PlayerAdmin::remove(const std::string& name) {
  auto c = db_.lease();
  Transaction tx(*c);
  auto id = user_id_of(*c, name);
  if (!id) return false;
  c->prepare("UPDATE manifests SET published_by = NULL WHERE published_by = ?1").bind(1, *id).run();
  // Notifications name orders, which go with the account (ON DELETE CASCADE), and so do they.
  c->prepare("DELETE FROM users WHERE id = ?1").bind(1, *id).run();
  tx.commit();
  return true;
}

bool PlayerAdmin::replace_password(const std::string& name, const std::string& new_hash) {
  auto c = db_.lease();
  Transaction tx(*c);
  auto id = user_id_of(*c, name);
  if (!id) return false;
  c->prepare("UPDATE users SET password_hash = ?1, token_version = token_version + 1 WHERE id = ?2")
      .bind(1, new_hash)
      .bind(2, *id)
      .run();
  end_sessions_by_operator(*c, *id);
  tx.commit();
  return true;
}

std::vector<OnlineSession> PlayerAdmin::online(int minutes) {
  auto c = db_.lease();
  // Every request with the token marks the session active (AccountStore::check_token).
  auto q = c->prepare(
      "SELECT u.name, s.device_name, s.location, s.created_at, s.last_active FROM sessions s "
      "JOIN users u ON u.id = s.user_id WHERE s.ended_at IS NULL AND s.token_version = u.token_version "
      "AND s.expires_at > ?1 AND s.last_active >= ?2 AND u.disabled_at IS NULL ORDER BY s.last_active DESC, s.id DESC");
  q.bind(1, iso_time_now()).bind(2, iso_time_in_seconds(-60LL * minutes));
  std::vector<OnlineSession> out;
  while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)});
  return out;
}

}  // namespace game_service
