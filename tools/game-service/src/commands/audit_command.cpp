// game-service audit: what operators changed in players and orders, and the game server's prize
// deliveries: who, why and what changed, the newest first.
#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "stores/operator_audit.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service audit [--player NAME] [--action ACTION] [--limit N]

  The operators' changes, the newest first (50 unless --limit): when, who, what, to whom, why and what
  changed. ACTION is the command that made it: "orders confirm", "orders cancel", "orders refund",
  "players grant", "players ban", "players unban", "players disable", "players enable",
  "players remove", "players reset-password", "sessions end" or "prizes deliver" (the game server's
  deliveries have the operator "game-server"). Entries are never changed or removed by the service;
  they stay when the player's account is removed.
)";

}  // namespace

// Help comes first, then the options are taken out and any leftover word is refused with exit 2;
// only after that is the database opened. An absent --player or --action leaves its field empty,
// and without --limit the filter keeps its own default.
int audit_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  AuditFilter filter;
  filter.player = take_option(args, "--player").value_or("");
  filter.action = take_option(args, "--action").value_or("");
  if (auto limit = take_option(args, "--limit")) {
    auto n = parse_positive(*limit);
    // A limit of zero, a negative number or non-digits fails the whole command with exit 2, and
    // nothing is read.
    if (!n) return usage_error(io, "audit", "--limit takes a positive number");
    filter.limit = *n;
  }
  if (!no_leftovers(io, "audit", args)) return 2;
  auto db = open_service_database(settings, io.err);
  auto rows = list_audit(*db, filter);
  TextTable table({"ID", "AT", "OPERATOR", "ACTION", "PLAYER", "TARGET", "CHANGE", "REASON"});
  for (const auto& e : rows)
    table.add({std::to_string(e.id), e.at, e.record.operator_name, e.record.action, e.record.player, e.record.target,
               e.record.detail, e.record.reason});
  table.print(io.out);
  // The count agrees in number with the rows: 0 and 2 give "entries", and 1 gives "entry".
  io.out << rows.size() << " entr" << (rows.size() == 1 ? "y" : "ies") << "\n";
  return 0;
}

}  // namespace game_service
