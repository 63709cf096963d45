/*
 * Records and reads time-limited bans. A ban is a player_bans row that is in force while it is
 * unlifted and its end lies after now; kInForce expresses this with ?1 bound to the current time.
 * ban_player and lift_bans each change bans in one transaction with their audit entry, and
 * ban_player also ends the player's sessions there. The readers share kBanColumns and read_ban, so
 * every query yields columns in Ban's field order. ban_text turns a ban into the sign-in message,
 * showing the end three hours behind UTC.
 */
#include "stores/player_bans.h"

#include <ctime>

#include "auth/credentials.h"
#include "stores/operator_audit.h"
#include "stores/player_admin.h"

namespace game_service {
namespace {

// The list ends with FROM and the join, and each query appends its own WHERE. Column positions 0
// to 5 match read_ban.
constexpr const char* kBanColumns =
    "b.id, u.name, b.reason, b.starts_at, b.ends_at, b.banned_by FROM player_bans b JOIN users u ON u.id = b.user_id ";
// Every query using this fragment must bind the current time to ?1. ISO strings in one format
// compare in time order.
constexpr const char* kInForce = "b.lifted_at IS NULL AND b.ends_at > ?1 ";

Ban read_ban(const Statement& q) { return {q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)}; }

}  // namespace

std::optional<Ban> active_ban(Database& db, std::int64_t user_id) {
  auto c = db.lease();
  // The user id goes to ?2 because kInForce owns ?1. With overlapping bans, the one ending last is
  // returned.
  auto q = c->prepare(std::string("SELECT ") + kBanColumns + "WHERE b.user_id = ?2 AND " + kInForce +
                       "ORDER BY b.ends_at DESC LIMIT 1");
  q.bind(1, iso_time_now()).bind(2, user_id);
  if (!q.step()) return std::nullopt;
  return read_ban(q);
}

std::optional<Ban> ban_player(Database& db, const std::string& player, const std::string& ends_at, const Actor& by) {
  return transact(db, [&](Connection& c) -> std::optional<Ban> {
    Transaction tx(c);
    auto user = account_named(c, player);
    if (!user) return std::nullopt;
    // The ban starts now, and its reason and banned_by come from the actor. The id is filled from
    // RETURNING below.
    Ban ban{0, user->name, by.reason, iso_time_now(), ends_at, by.name};
    {
      auto q = c.prepare(
          "INSERT INTO player_bans (user_id, reason, starts_at, ends_at, banned_by) VALUES (?1, ?2, ?3, ?4, ?5) "
          "RETURNING id");
      q.bind(1, user->id).bind(2, ban.reason).bind(3, ban.starts_at).bind(4, ban.ends_at).bind(5, ban.banned_by);
      // If no row comes back, the insert gave no id. The throw leaves the lambda before commit.
      if (!q.step()) throw DbError("the ban was not recorded");
      ban.id = q.integer(0);
      q.run();  // SQLite finishes an INSERT ... RETURNING only when it is stepped to its end
    }
    // Sessions are ended in the same transaction that records the ban, so both commit together.
    // The returned count is not used here.
    end_sessions_by_operator(c, user->id);
    record_audit(c, {.operator_name = by.name,
                     .action = "players ban",
                     .player = ban.player,
                     .target = "ban " + std::to_string(ban.id),
                     .reason = by.reason,
                     .detail = "until " + ends_at});
    tx.commit();
    return ban;
  });
}

std::optional<int> lift_bans(Database& db, const std::string& player, const Actor& by) {
  return transact(db, [&](Connection& c) -> std::optional<int> {
    Transaction tx(c);
    auto user = account_named(c, player);
    if (!user) return std::nullopt;
    // One timestamp serves as lifted_at and as the in-force cutoff, so bans already past their end
    // stay unlifted and are not counted.
    const std::string now = iso_time_now();
    c.prepare(
         "UPDATE player_bans SET lifted_at = ?1, lifted_by = ?2 "
         "WHERE user_id = ?3 AND lifted_at IS NULL AND ends_at > ?1")
        .bind(1, now)
        .bind(2, by.name)
        .bind(3, user->id)
        .run();
    const int lifted = static_cast<int>(c.changes());
    // An audit entry is written only when something was lifted. With no ban in force, the call
    // still commits and returns 0.
    if (lifted > 0)
      record_audit(c, {.operator_name = by.name,
                       .action = "players unban",
                       .player = user->name,
                       .target = "",
                       .reason = by.reason,
                       .detail = std::to_string(lifted) + " ban(s) lifted"});
    tx.commit();
    return lifted;
  });
}

std::vector<Ban> bans_in_force(Database& db) {
  auto c = db.lease();
  // Bans ending at the same instant are ordered by id.
  auto q = c->prepare(std::string("SELECT ") + kBanColumns + "WHERE " + kInForce + "ORDER BY b.ends_at, b.id");
  q.bind(1, iso_time_now());
  std::vector<Ban> out;
  while (q.step()) out.push_back(read_ban(q));
  return out;
}

std::string ban_text(const Ban& ban) {
  // Brasília has kept UTC-3 all year since 2019; the players of this service read their own time.
  std::tm tm{};
  std::string end = ban.ends_at;
  // Only a string whose start parses into all six fields is rewritten. Anything else is shown as
  // stored.
  if (std::sscanf(ban.ends_at.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) == 6) {
    // std::tm counts years from 1900 and months from 0, so the parsed values are shifted before
    // timegm.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC. Subtracting 3 hours and formatting with gmtime_r gives the
    // Brasília clock: 2027-01-01T00:00:00 becomes 31/12/2026 às 21:00.
    std::time_t t = timegm(&tm) - 3 * 3600;
    std::tm local{};
    gmtime_r(&t, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%d/%m/%Y às %H:%M", &local);
    end = std::string(buf) + " (horário de Brasília)";
  }
  return "Sua conta está suspensa até " + end + ". Motivo: " + ban.reason;
}

}  // namespace game_service
