// game-service players: list, add, disable, enable, remove, reset-password.
#include <sodium.h>

#include <iomanip>

#include "stores/account_store.h"
#include "commands/command_support.h"
#include "auth/credentials.h"
#include "storage/data_folder.h"
#include "stores/player_admin.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service players list
       game-service players add NAME [--email EMAIL] [--operator]
       game-service players disable NAME
       game-service players enable NAME
       game-service players remove NAME --yes
       game-service players reset-password NAME

  list            every account: name, e-mail, role, state, open sessions, cash
  add             creates an account; the password is read from GAME_SERVICE_NEW_PASSWORD or from the
                  first line of standard input (never from the command line, where others can read it)
  disable         the player can no longer sign in, and every session of the account ends now
  enable          lets a disabled player sign in again
  remove          deletes the account with its sessions, orders, cash and prizes (--yes confirms)
  reset-password  replaces a forgotten password with a new random one, printed once, and ends every
                  session of the account; hand it to the player, who changes it on the password page

Changes take effect in a running service at once. The settings (--data-dir, --db, ...) are those of
game-service --help.
)";

constexpr size_t kMinPasswordLength = 6;

// 16 characters without look-alikes (0/O, 1/l/I), drawn without modulo bias: about 80 bits.
std::string random_password() {
  static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  for (int i = 0; i < 16; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

int list(PlayerAdmin& admin, CommandIo& io) {
  auto rows = admin.list();
  io.out << std::left << std::setw(20) << "NAME" << std::setw(30) << "E-MAIL" << std::setw(10) << "ROLE"
         << std::setw(10) << "STATE" << std::setw(10) << "SESSIONS"
         << "CASH\n";
  for (const auto& r : rows) {
    io.out << std::left << std::setw(20) << r.user.name << std::setw(30) << r.user.email << std::setw(10)
           << (r.user.is_operator ? "operator" : "player") << std::setw(10) << (r.user.disabled ? "disabled" : "active")
           << std::setw(10) << r.open_sessions << r.cash << "\n";
  }
  io.out << rows.size() << " account(s)\n";
  return 0;
}

int add(const Settings& settings, Database& db, Args& args, CommandIo& io) {
  // Options first: their values are words too. "--name" is the spelling of the older add-user.
  std::string name = take_option(args, "--name").value_or("");
  const std::string email = take_option(args, "--email").value_or("");
  const bool is_operator = take_flag(args, "--operator");
  if (name.empty()) name = take_word(args);
  if (name.empty()) return usage_error(io, "players add", "give the account's name");
  if (!no_leftovers(io, "players add", args)) return 2;
  std::string password;
  if (const char* env = std::getenv("GAME_SERVICE_NEW_PASSWORD"); env != nullptr && *env != '\0')
    password = env;
  else
    std::getline(io.in, password);
  if (password.size() < kMinPasswordLength) {
    io.err << "game-service players add: the password needs at least 6 characters\n";
    return 2;
  }
  auto hash = hash_password(password, settings.password_cost);
  if (!hash) {
    io.err << "game-service players add: out of memory while hashing\n";
    return 1;
  }
  AccountStore accounts(db, settings.token_ttl_hours);
  if (!accounts.create_user(name, email, *hash, is_operator)) {
    io.err << "game-service players add: the name " << name << " is taken\n";
    return 1;
  }
  io.out << "game-service: account " << name << (is_operator ? " (operator)" : "") << " created\n";
  return 0;
}

}  // namespace

int players_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  if (action.empty()) return usage_error(io, "players", "give an action: list, add, disable, enable, remove, reset-password");
  auto db = open_service_database(settings, io.err);
  PlayerAdmin admin(*db);
  if (action == "list") return no_leftovers(io, "players list", args) ? list(admin, io) : 2;
  if (action == "add") return add(settings, *db, args, io);

  const bool confirmed = take_flag(args, "--yes");
  const std::string name = take_word(args);
  if (name.empty()) return usage_error(io, "players " + action, "give the account's name");
  if (!no_leftovers(io, "players " + action, args)) return 2;
  auto missing = [&] {
    io.err << "game-service players " << action << ": no account named " << name << "\n";
    return 1;
  };
  if (action == "disable" || action == "enable") {
    if (!admin.set_disabled(name, action == "disable")) return missing();
    io.out << "game-service: account " << name
           << (action == "disable" ? " disabled; its sessions ended" : " enabled") << "\n";
    return 0;
  }
  if (action == "remove") {
    if (!confirmed)
      return usage_error(io, "players remove",
                         "this deletes " + name + " with its orders, cash and prizes; add --yes to confirm");
    if (!admin.remove(name)) return missing();
    io.out << "game-service: account " << name << " removed\n";
    return 0;
  }
  if (action == "reset-password") {
    const std::string password = random_password();
    auto hash = hash_password(password, settings.password_cost);
    if (!hash) {
      io.err << "game-service players reset-password: out of memory while hashing\n";
      return 1;
    }
    if (!admin.replace_password(name, *hash)) return missing();
    // The one place a password is ever printed: the operator asked for it to hand it on.
    io.out << "game-service: new password of " << name << " (shown once; its sessions ended): " << password << "\n";
    return 0;
  }
  return usage_error(io, "players", "unknown action " + action);
}

}  // namespace game_service
