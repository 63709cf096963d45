// The table of the operator's sub-commands, and the older spellings that scripts still use.
#include "commands/operator_commands.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace game_service {

int players_command(const Settings&, Args, CommandIo&);
int sessions_command(const Settings&, Args, CommandIo&);
int orders_command(const Settings&, Args, CommandIo&);
int catalogue_command(const Settings&, Args, CommandIo&);
int manifest_command(const Settings&, Args, CommandIo&);
int backup_command(const Settings&, Args, CommandIo&);
int restore_command(const Settings&, Args, CommandIo&);
int migrate_command(const Settings&, Args, CommandIo&);
int migrate_to_postgres_command(const Settings&, Args, CommandIo&);
int prizes_command(const Settings&, Args, CommandIo&);
int audit_command(const Settings&, Args, CommandIo&);

namespace {

// A null summary marks an older spelling. It still runs but is left out of the --help listing.
struct OperatorCommand {
  const char* name;
  const char* summary;
  std::function<int(const Settings&, Args, CommandIo&)> run;
};

// An older command: the same work under its first name, its arguments put in front of the new ones.
std::function<int(const Settings&, Args, CommandIo&)> alias(int (*run)(const Settings&, Args, CommandIo&),
                                                           Args front) {
  // Example: "publish-manifest m.json" runs manifest_command with {"publish", "m.json"}. A help
  // request is passed on unchanged, so it prints the whole command's help.
  return [run, front](const Settings& s, Args args, CommandIo& io) {
    if (!wants_help(args)) args.insert(args.begin(), front.begin(), front.end());
    return run(s, std::move(args), io);
  };
}

const std::vector<OperatorCommand>& commands() {
  // Built once on the first call. Initialization of a function-local static is thread-safe in
  // C++11 and later.
  static const std::vector<OperatorCommand> table = {
      {"players", "list, add, disable, enable, remove players; reset a password; grant, ban, unban; who is online",
       players_command},
      {"sessions", "list or end the sessions of a player", sessions_command},
      {"orders", "list orders; confirm a payment received, cancel a pending order, refund a paid one", orders_command},
      {"prizes", "the wheel's item prizes waiting to be delivered in game; mark one delivered", prizes_command},
      {"audit", "what operators changed (refunds, grants, bans, deliveries), who and why", audit_command},
      {"catalogue", "export the store's catalogue to a JSON file, import it back", catalogue_command},
      {"manifest", "publish a manifest file, show the current manifest", manifest_command},
      {"backup", "write a consistent copy of the database while the service runs", backup_command},
      {"restore", "replace the database's content with a backup", restore_command},
      {"migrate", "bring the database's schema up to this version (PostgreSQL: as the owner's role)", migrate_command},
      {"migrate-to-postgres", "copy a SQLite database into an empty PostgreSQL one, checked", migrate_to_postgres_command},
      {"add-user", nullptr, alias(players_command, {"add"})},
      {"publish-manifest", nullptr, alias(manifest_command, {"publish"})},
      {"end-sessions", nullptr, alias(sessions_command, {"end"})},
  };
  return table;
}

}  // namespace

std::optional<int> run_operator_command(const Settings& settings, const std::string& name, Args args, CommandIo& io) {
  // Matches the exact name in table order, and the first match runs. nullopt lets the caller
  // handle names that are not operator commands.
  for (const auto& c : commands())
    if (name == c.name) return c.run(settings, std::move(args), io);
  return std::nullopt;
}

std::string operator_commands_summary() {
  // Only listed commands set the width. The longest is "migrate-to-postgres", 19 characters, so
  // every name is padded to 21, leaving at least two spaces before its summary.
  size_t width = 0;
  for (const auto& c : commands())
    if (c.summary != nullptr) width = std::max(width, std::string_view(c.name).size());
  std::string out;
  for (const auto& c : commands()) {
    if (c.summary == nullptr) continue;
    std::string name = c.name;
    // resize only pads here and never cuts a name, since width is at least each listed name's
    // length.
    name.resize(width + 2, ' ');
    out += "  " + name + c.summary + "\n";
  }
  return out;
}

}  // namespace game_service
