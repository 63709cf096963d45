/*
 * Writes and reads the operator_audit table: record_audit inserts one row through the caller's
 * connection, stamped with the current time, and list_audit reads rows newest first, optionally
 * filtered by player and action.
 */
#include "stores/operator_audit.h"

#include "auth/credentials.h"

namespace game_service {

void record_audit(Connection& c, const AuditRecord& entry) {
  c.prepare(
       "INSERT INTO operator_audit (at, operator, action, player, target, reason, detail) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, iso_time_now())
      .bind(2, entry.operator_name)
      .bind(3, entry.action)
      .bind(4, entry.player)
      .bind(5, entry.target)
      .bind(6, entry.reason)
      .bind(7, entry.detail)
      .run();
}

// An empty filter string switches its condition off through ?1 = '' or ?2 = ''. The action must
// match exactly, and limit caps the number of rows.
std::vector<AuditEntry> list_audit(Database& db, const AuditFilter& filter) {
  auto c = db.lease();
  // The name compares without regard to case, as account names do.
  auto q = c->prepare(
      "SELECT id, at, operator, action, player, target, reason, detail FROM operator_audit "
      "WHERE (?1 = '' OR LOWER(player) = LOWER(?1)) AND (?2 = '' OR action = ?2) ORDER BY id DESC LIMIT ?3");
  q.bind(1, filter.player).bind(2, filter.action).bind(3, filter.limit);
  std::vector<AuditEntry> out;
  while (q.step())
    out.push_back({q.integer(0), q.text(1), {q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), q.text(7)}});
  return out;
}

}  // namespace game_service
