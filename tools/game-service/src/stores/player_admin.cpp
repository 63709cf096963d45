/*
 * Carries out the operator's account actions on the shared database. Each change looks the account
 * up by name with account_named, alters it, ends sessions through end_sessions_by_operator where
 * the action needs it, and writes an audit entry through record, all in one transaction committed
 * last. A name with no account returns before commit, so nothing is written and no audit entry is
 * made. list and online are plain reads on a leased connection, and count only sessions that are
 * still open, not expired and of the account's current token_version.
 */
#include "stores/player_admin.h"

#include "auth/credentials.h"
#include "storage/database.h"

namespace game_service {

std::optional<Account> account_named(Connection& c, const std::string& name) {
  // Only the first matching row is read. Account.name takes the stored spelling, and callers write
  // that into the audit record instead of the name they were given.
  auto q = c.prepare("SELECT id, name FROM users WHERE name = ?1");
  q.bind(1, name);
  if (!q.step()) return std::nullopt;
  Account a{q.integer(0), q.text(1)};
  return a;
}

std::vector<PlayerRow> PlayerAdmin::list() {
  auto c = db_.lease();
  // The correlated subqueries count live sessions, read the cash balance (0 when there is no row)
  // and take the latest end among unlifted bans still running. ?1 is the current time, compared as
  // ISO text for both session expiry and ban ends.
  auto q = c->prepare(
      "SELECT u.id, u.name, u.email, u.is_operator, u.created_at, COALESCE(u.disabled_at, ''), "
      "(SELECT COUNT(*) FROM sessions s WHERE s.user_id = u.id AND s.ended_at IS NULL "
      " AND s.token_version = u.token_version AND s.expires_at > ?1), "
      "COALESCE((SELECT cash FROM account_cash c WHERE c.user_id = u.id), 0), "
      "COALESCE((SELECT MAX(b.ends_at) FROM player_bans b WHERE b.user_id = u.id AND b.lifted_at IS NULL "
      " AND b.ends_at > ?1), '') "
      "FROM users u ORDER BY u.name");
  // Binding one timestamp to both comparisons makes the session count and the ban state agree on
  // the same instant.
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
    // disabled comes from the COALESCE'd text, so a NULL disabled_at reads back as an empty string
    // and the account counts as enabled.
    row.user.disabled = !row.disabled_at.empty();
    // Sessions of an older token_version drop out of this count even when their ended_at is unset.
    row.open_sessions = q.integer(6);
    row.cash = q.integer(7);
    row.banned_until = q.text(8);
    out.push_back(std::move(row));
  }
  return out;
}

int end_sessions_by_operator(Connection& c, std::int64_t user_id) {
  // Stamps every still-open session of the user as ended by the operator, expired or not. Rows
  // that already ended keep their original end time and ender.
  c.prepare("UPDATE sessions SET ended_at = ?1, ended_by = 'operator' WHERE user_id = ?2 AND ended_at IS NULL")
      .bind(1, iso_time_now())
      .bind(2, user_id)
      .run();
  // This is the number of rows the UPDATE just changed, so open but already expired sessions are
  // included: two live sessions and one expired open session give 3.
  return static_cast<int>(c.changes());
}

namespace {

// Fills the audit entry from the actor's name and reason. The target is empty because these
// actions concern the whole account.
void record(Connection& c, const Actor& by, const char* action, const std::string& player, std::string detail) {
  record_audit(c, {.operator_name = by.name,
                   .action = action,
                   .player = player,
                   .target = "",
                   .reason = by.reason,
                   .detail = std::move(detail)});
}

}  // namespace

bool PlayerAdmin::set_disabled(const std::string& name, bool disabled, const Actor& by) {
  // Each early return inside the lambda skips tx.commit(), so an unknown name commits nothing.
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    auto account = account_named(c, name);
    if (!account) return false;
    if (disabled) {
      // COALESCE keeps the first switch-off time, so disabling twice leaves disabled_at unchanged.
      // Sessions are still ended and audited again.
      c.prepare("UPDATE users SET disabled_at = COALESCE(disabled_at, ?1) WHERE id = ?2")
          .bind(1, iso_time_now())
          .bind(2, account->id)
          .run();
      // Sessions end in the same transaction as the switch-off, so both commit together. The count
      // goes into the audit detail, for example "2 session(s) ended".
      const int ended = end_sessions_by_operator(c, account->id);
      record(c, by, "players disable", account->name, std::to_string(ended) + " session(s) ended");
    } else {
      // Enabling only clears disabled_at. Sessions that ended at switch-off stay ended.
      c.prepare("UPDATE users SET disabled_at = NULL WHERE id = ?1").bind(1, account->id).run();
      record(c, by, "players enable", account->name, "");
    }
    tx.commit();
    return true;
  });
}

bool PlayerAdmin::remove(const std::string& name, const Actor& by) {
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    auto account = account_named(c, name);
    if (!account) return false;
    // The publisher reference is cleared before the delete, so the account's manifests remain in
    // place without a publisher.
    c.prepare("UPDATE manifests SET published_by = NULL WHERE published_by = ?1").bind(1, account->id).run();
    // Notifications name orders, which go with the account (ON DELETE CASCADE), and so do they.
    c.prepare("DELETE FROM users WHERE id = ?1").bind(1, account->id).run();
    record(c, by, "players remove", account->name, "account deleted with its orders, cash and prizes");
    tx.commit();
    return true;
  });
}

bool PlayerAdmin::replace_password(const std::string& name, const std::string& new_hash, const Actor& by) {
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    auto account = account_named(c, name);
    if (!account) return false;
    // Raising token_version means older sessions stop counting as live in list and online, in
    // addition to being ended explicitly below.
    c.prepare("UPDATE users SET password_hash = ?1, token_version = token_version + 1 WHERE id = ?2")
        .bind(1, new_hash)
        .bind(2, account->id)
        .run();
    const int ended = end_sessions_by_operator(c, account->id);
    record(c, by, "players reset-password", account->name, std::to_string(ended) + " session(s) ended");
    tx.commit();
    return true;
  });
}

std::optional<int> PlayerAdmin::end_sessions(const std::string& name, const Actor& by) {
  return transact(db_, [&](Connection& c) -> std::optional<int> {
    Transaction tx(c);
    auto account = account_named(c, name);
    if (!account) return std::nullopt;
    // 0 is a valid result for an existing account with no open session, and it is distinct from
    // nullopt, which means an unknown name.
    const int ended = end_sessions_by_operator(c, account->id);
    record(c, by, "sessions end", account->name, std::to_string(ended) + " session(s) ended");
    tx.commit();
    return ended;
  });
}

std::vector<OnlineSession> PlayerAdmin::online(int minutes) {
  auto c = db_.lease();
  // Every request with the token marks the session active (AccountStore::check_token).
  auto q = c->prepare(
      "SELECT u.name, s.device_name, s.location, s.created_at, s.last_active FROM sessions s "
      "JOIN users u ON u.id = s.user_id WHERE s.ended_at IS NULL AND s.token_version = u.token_version "
      "AND s.expires_at > ?1 AND s.last_active >= ?2 AND u.disabled_at IS NULL ORDER BY s.last_active DESC, s.id DESC");
  // ?2 is minutes*60 seconds before now. For minutes = 5 the offset is -300 s, so only sessions
  // active in the last five minutes pass. Ties on last_active are broken by the newer session id.
  q.bind(1, iso_time_now()).bind(2, iso_time_in_seconds(-60LL * minutes));
  std::vector<OnlineSession> out;
  while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)});
  return out;
}

}  // namespace game_service
