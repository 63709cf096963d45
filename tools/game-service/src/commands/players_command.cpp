// game-service players: list, add, disable, enable, remove, reset-password, and the support desk's grant,
// ban, unban, bans and online.
#include <sodium.h>

#include "stores/account_store.h"
#include "commands/command_support.h"
#include "auth/credentials.h"
#include "storage/data_folder.h"
#include "stores/player_admin.h"
#include "stores/player_bans.h"
#include "stores/support_desk.h"

namespace game_service {
namespace {

// The help text is the only description printed for players; it repeats values that also appear in
// the code below (the action list, the 15-minute window, the 6-character minimum), so a change to
// one needs the matching edit in the other.
constexpr const char* kHelp = R"(usage: game-service players list
       game-service players add NAME [--email EMAIL] [--operator]
       game-service players disable NAME
       game-service players enable NAME
       game-service players remove NAME --yes
       game-service players reset-password NAME
       game-service players grant NAME (--cash N | --spins N) --reason TEXT [--by OPERATOR]
       game-service players ban NAME --until TIME --reason TEXT [--by OPERATOR]
       game-service players unban NAME [--reason TEXT] [--by OPERATOR]
       game-service players bans
       game-service players online

  list            every account: name, e-mail, role, state (active, disabled, banned until...), open
                  sessions, cash
  add             creates an account; the password is read from GAME_SERVICE_NEW_PASSWORD or from the
                  first line of standard input (never from the command line, where others can read it)
  disable         the player can no longer sign in, and every session of the account ends now
  enable          lets a disabled player sign in again
  remove          deletes the account with its sessions, orders, cash and prizes (--yes confirms)
  reset-password  replaces a forgotten password with a new random one, printed once, and ends every
                  session of the account; hand it to the player, who changes it on the password page
  grant           adds cash or spins to the account (--cash N or --spins N, N > 0), with a reason
  ban             keeps the player out until --until: a span ("30m", "12h", "7d") or a time with its
                  zone ("2026-12-31T23:59Z", "2026-12-31T20:59-03:00"); their sessions end now, and the
                  sign-in tells them the reason and the end. An ended ban stops by itself
  unban           lifts the bans in force on the player
  bans            the bans in force: player, until, reason, by whom
  online          sessions used in the last 15 minutes: who is playing now

disable, enable, remove, reset-password, grant, ban and unban are written to the audit record
(game-service audit) with the operator's name, from --by NAME or else the login (GAME_SERVICE_OPERATOR,
SUDO_USER, USER), and --reason TEXT, which grant and ban need and the others take.

Changes take effect in a running service at once. The settings (--data-dir, --db, ...) are those of
game-service --help.
)";

// Compared with password.size(), which counts bytes, not characters; the error message at the
// check writes 6 by hand, so the two change together.
constexpr size_t kMinPasswordLength = 6;

// 16 characters without look-alikes (0/O, 1/l/I), drawn without modulo bias: about 80 bits.
std::string random_password() {
  static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  // sizeof counts the terminating NUL, so subtracting 1 gives a bound of 56, indexes 0 to 55, and
  // the NUL is never drawn.
  for (int i = 0; i < 16; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

int list(PlayerAdmin& admin, CommandIo& io) {
  auto rows = admin.list();
  TextTable table({"NAME", "E-MAIL", "ROLE", "STATE", "SESSIONS", "CASH"});
  // The state column prefers disabled over banned, so a disabled account with a ban in force shows
  // only disabled; an empty banned_until means no ban in force, and a value such as
  // 2026-12-31T23:59Z shows as banned until 2026-12-31T23:59Z.
  for (const auto& r : rows)
    table.add({r.user.name, r.user.email, r.user.is_operator ? "operator" : "player",
               r.user.disabled              ? "disabled"
               : !r.banned_until.empty() ? "banned until " + r.banned_until
                                         : "active",
               std::to_string(r.open_sessions), std::to_string(r.cash)});
  table.print(io.out);
  io.out << rows.size() << " account(s)\n";
  return 0;
}

int online(PlayerAdmin& admin, CommandIo& io) {
  // The argument is the window in minutes; the footer below repeats 15 as text, so both change
  // together.
  auto sessions = admin.online(15);
  TextTable table({"NAME", "DEVICE", "ADDRESS", "LAST ACTIVE", "SIGNED IN"});
  for (const auto& s : sessions) table.add({s.player, s.device_name, s.location, s.last_active, s.created_at});
  table.print(io.out);
  io.out << sessions.size() << " session(s) used in the last 15 minutes\n";
  return 0;
}

int bans(Database& db, CommandIo& io) {
  auto rows = bans_in_force(db);
  TextTable table({"NAME", "UNTIL", "BY", "REASON"});
  for (const auto& b : rows) table.add({b.player, b.ends_at, b.banned_by, b.reason});
  table.print(io.out);
  io.out << rows.size() << " ban(s) in force\n";
  return 0;
}

// Options are taken before the name so that the values of --cash, --spins and --by are not read as
// the name. take_actor gets true here and in ban but false in unban and the other actions,
// matching the help, which says grant and ban need --reason.
int grant_command(const Settings& settings, Database& db, Args& args, CommandIo& io) {
  const auto cash = take_option(args, "--cash");
  const auto spins = take_option(args, "--spins");
  auto by = take_actor(io, "players grant", args, true);
  if (!by) return 2;
  const std::string name = take_word(args);
  if (name.empty()) return usage_error(io, "players grant", "give the account's name");
  if (!no_leftovers(io, "players grant", args)) return 2;
  // Equal presence means both options or neither: --cash 5 --spins 3 and a bare grant are both
  // refused, so past this check exactly one of the two holds a value.
  if (cash.has_value() == spins.has_value())
    return usage_error(io, "players grant", "give either --cash N or --spins N");
  // spins is dereferenced only when cash is empty, which the check above proves means spins is
  // set.
  auto amount = parse_positive(cash ? *cash : *spins);
  if (!amount) return usage_error(io, "players grant", "the amount must be a positive whole number");
  const GrantKind kind = cash ? GrantKind::Cash : GrantKind::Spins;
  // An empty result means grant found no account of that name; otherwise it holds the balance
  // after the grant, printed in the same unit as the amount.
  auto balance = grant(db, name, kind, *amount, settings.starting_spins(), *by);
  if (!balance) {
    io.err << "game-service players grant: no account named " << name << "\n";
    return 1;
  }
  const char* unit = cash ? " cash" : " spins";
  io.out << "game-service: granted " << *amount << unit << " to " << name << "; balance now " << *balance << unit
         << "\n";
  return 0;
}

int ban_command(Database& db, Args& args, CommandIo& io) {
  // --until is taken before take_word so its value is not mistaken for the account's name.
  const auto until = take_option(args, "--until");
  auto by = take_actor(io, "players ban", args, true);
  if (!by) return 2;
  const std::string name = take_word(args);
  if (name.empty()) return usage_error(io, "players ban", "give the account's name");
  if (!no_leftovers(io, "players ban", args)) return 2;
  // A missing --until is reported only after the name and leftover checks, so an unexpected extra
  // word is reported first.
  if (!until) return usage_error(io, "players ban", "give the ban's end with --until (\"7d\", \"2026-12-31T23:59Z\")");
  auto ends_at = parse_moment(*until);
  if (!ends_at)
    return usage_error(io, "players ban",
                       "--until takes a span (30m, 12h, 7d) or a time with its zone (2026-12-31T23:59Z), not " +
                           *until);
  // A moment equal to now is refused too, since such a ban would end as it starts.
  if (*ends_at <= iso_time_now()) return usage_error(io, "players ban", "--until " + *until + " is in the past");
  // An empty result means no account; the confirmation prints the player and end from the returned
  // ban rather than the typed --until text.
  auto ban = ban_player(db, name, *ends_at, *by);
  if (!ban) {
    io.err << "game-service players ban: no account named " << name << "\n";
    return 1;
  }
  io.out << "game-service: " << ban->player << " banned until " << ban->ends_at << "; their sessions ended. "
         << "The sign-in says: " << ban_text(*ban) << "\n";
  return 0;
}

int unban_command(Database& db, Args& args, CommandIo& io) {
  auto by = take_actor(io, "players unban", args, false);
  if (!by) return 2;
  const std::string name = take_word(args);
  if (name.empty()) return usage_error(io, "players unban", "give the account's name");
  if (!no_leftovers(io, "players unban", args)) return 2;
  // Only an unknown name fails: a player with no ban in force succeeds with a count of 0, printed
  // as 0 ban(s) lifted.
  auto lifted = lift_bans(db, name, *by);
  if (!lifted) {
    io.err << "game-service players unban: no account named " << name << "\n";
    return 1;
  }
  io.out << "game-service: " << *lifted << " ban(s) of " << name << " lifted\n";
  return 0;
}

int add(const Settings& settings, Database& db, Args& args, CommandIo& io) {
  // Options first: their values are words too. "--name" is the spelling of the older add-user.
  std::string name = take_option(args, "--name").value_or("");
  const std::string email = take_option(args, "--email").value_or("");
  const bool is_operator = take_flag(args, "--operator");
  // The positional name is read only when --name was not given; a name given both ways leaves the
  // word in args for no_leftovers to refuse.
  if (name.empty()) name = take_word(args);
  if (name.empty()) return usage_error(io, "players add", "give the account's name");
  if (!no_leftovers(io, "players add", args)) return 2;
  std::string password;
  // The environment variable wins only when it is set and non-empty; an empty one falls back to
  // standard input.
  if (const char* env = std::getenv("GAME_SERVICE_NEW_PASSWORD"); env != nullptr && *env != '\0')
    password = env;
  else
    std::getline(io.in, password);
  if (password.size() < kMinPasswordLength) {
    io.err << "game-service players add: the password needs at least 6 characters\n";
    return 2;
  }
  // Hashing happens before create_user, so a taken name still costs one hash at password_cost.
  auto hash = hash_password(password, settings.password_cost);
  if (!hash) {
    io.err << "game-service players add: out of memory while hashing\n";
    return 1;
  }
  AccountStore accounts(db, settings.token_ttl_hours);
  // A false result is reported as a taken name, the only failure this step names.
  if (!accounts.create_user(name, email, *hash, is_operator)) {
    io.err << "game-service players add: the name " << name << " is taken\n";
    return 1;
  }
  io.out << "game-service: account " << name << (is_operator ? " (operator)" : "") << " created\n";
  return 0;
}

}  // namespace

// Args comes by value: the take_ helpers work on this copy, and no_leftovers refuses whatever they
// have not taken.
int players_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  if (action.empty())
    return usage_error(io, "players",
                       "give an action: list, add, disable, enable, remove, reset-password, grant, ban, unban, bans, "
                       "online");
  // The database is opened only after help and a missing action are handled, so those paths never
  // open it.
  auto db = open_service_database(settings, io.err);
  PlayerAdmin admin(*db);
  // list, online and bans take no arguments: any extra word gives exit status 2 before a table is
  // built.
  if (action == "list") return no_leftovers(io, "players list", args) ? list(admin, io) : 2;
  if (action == "add") return add(settings, *db, args, io);
  if (action == "online") return no_leftovers(io, "players online", args) ? online(admin, io) : 2;
  if (action == "bans") return no_leftovers(io, "players bans", args) ? bans(*db, io) : 2;
  if (action == "grant") return grant_command(settings, *db, args, io);
  if (action == "ban") return ban_command(*db, args, io);
  if (action == "unban") return unban_command(*db, args, io);

  // --yes is taken for every remaining action, though only remove reads it, so disable NAME --yes
  // also passes no_leftovers.
  const bool confirmed = take_flag(args, "--yes");
  auto by = take_actor(io, "players " + action, args, false);
  if (!by) return 2;
  const std::string name = take_word(args);
  // The name is demanded before the action is matched, so an unknown action given without a name
  // reports the missing name rather than the unknown action.
  if (name.empty()) return usage_error(io, "players " + action, "give the account's name");
  if (!no_leftovers(io, "players " + action, args)) return 2;
  // Shared by the actions below, whose store calls return false for an unknown name; it prints the
  // message and yields exit status 1.
  auto missing = [&] {
    io.err << "game-service players " << action << ": no account named " << name << "\n";
    return 1;
  };
  if (action == "disable" || action == "enable") {
    // The comparison is the new disabled flag: true for disable, false for enable.
    if (!admin.set_disabled(name, action == "disable", *by)) return missing();
    io.out << "game-service: account " << name
           << (action == "disable" ? " disabled; its sessions ended" : " enabled") << "\n";
    return 0;
  }
  if (action == "remove") {
    // Without --yes nothing is deleted and the exit status is 2.
    if (!confirmed)
      return usage_error(io, "players remove",
                         "this deletes " + name + " with its orders, cash and prizes; add --yes to confirm");
    if (!admin.remove(name, *by)) return missing();
    io.out << "game-service: account " << name << " removed\n";
    return 0;
  }
  if (action == "reset-password") {
    const std::string password = random_password();
    // The hash is made before the account is looked up, so an unknown name is reported only after
    // the hashing work.
    auto hash = hash_password(password, settings.password_cost);
    if (!hash) {
      io.err << "game-service players reset-password: out of memory while hashing\n";
      return 1;
    }
    // The password is printed only after replace_password has stored its hash; for an unknown name
    // it is never shown.
    if (!admin.replace_password(name, *hash, *by)) return missing();
    // The one place a password is ever printed: the operator asked for it to hand it on.
    io.out << "game-service: new password of " << name << " (shown once; its sessions ended): " << password << "\n";
    return 0;
  }
  return usage_error(io, "players", "unknown action " + action);
}

}  // namespace game_service
