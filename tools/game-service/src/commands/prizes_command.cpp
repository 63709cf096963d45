// game-service prizes: the item prizes won on the wheel, waiting to be handed over in game, and marking
// one delivered. The game server does the same through POST /game-server/prizes/ID/deliver.
#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "stores/support_desk.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service prizes list [--pending] [--player NAME] [--limit N]
       game-service prizes deliver ID [--reason TEXT] [--by OPERATOR]

  list     the item prizes won on the wheel: prize id, player, prize, when won, when delivered and by
           whom, the newest first (50 unless --limit); with --pending only those not yet delivered,
           the oldest first (cash prizes need no delivery: the player collects them in the launcher)
  deliver  marks the prize delivered once the item was handed over in game; it leaves the player's
           pending prizes. A prize delivered before is not delivered again. Written to the audit record
           (game-service audit) with the operator's name (--by NAME, else the login)

A game server that hands items over by itself uses the service's endpoints instead (docs/operating.md,
"Support desk").
)";

// With --pending the rows come from pending_item_prizes, which receives no limit, so --limit is
// checked here but only bounds the non-pending listing.
int list(Database& db, Args& args, CommandIo& io) {
  const bool pending = take_flag(args, "--pending");
  const std::string player = take_option(args, "--player").value_or("");
  // Used when --limit is absent; a zero or non-numeric --limit is refused rather than falling back
  // to 50.
  std::int64_t limit = 50;
  if (auto text = take_option(args, "--limit")) {
    auto n = parse_positive(*text);
    if (!n) return usage_error(io, "prizes list", "--limit takes a positive number");
    limit = *n;
  }
  if (!no_leftovers(io, "prizes list", args)) return 2;
  auto rows = pending ? pending_item_prizes(db, player) : recent_item_prizes(db, player, limit);
  TextTable table({"ID", "PLAYER", "PRIZE", "WON", "DELIVERED", "BY"});
  for (const auto& p : rows)
    table.add({std::to_string(p.id), p.player, p.prize_name, p.created_at, p.delivered_at, p.delivered_by});
  table.print(io.out);
  // The footer follows the same flag that chose the rows.
  if (pending)
    io.out << rows.size() << " prize(s) to deliver\n";
  else
    io.out << rows.size() << " item prize(s)\n";
  return 0;
}

int deliver(Database& db, Args& args, CommandIo& io) {
  auto by = take_actor(io, "prizes deliver", args, false);
  if (!by) return 2;
  // A missing id leaves take_word's result empty, which fails parsing like a non-number, so both
  // get the same usage message.
  auto id = parse_positive(take_word(args));
  if (!id) return usage_error(io, "prizes deliver", "give the prize's id (a number, from prizes list --pending)");
  if (!no_leftovers(io, "prizes deliver", args)) return 2;
  const Delivery d = deliver_prize(db, *id, *by);
  // Every outcome but Done exits 1; AlreadyDelivered prints the earlier delivery's time and
  // operator from d.prize and changes nothing.
  switch (d.outcome) {
    case DeliveryOutcome::Done:
      io.out << "game-service: prize " << *id << " (" << d.prize.prize_name << ") delivered to " << d.prize.player
             << "\n";
      return 0;
    case DeliveryOutcome::NotFound:
      io.err << "game-service prizes deliver: no prize " << *id << "\n";
      return 1;
    case DeliveryOutcome::NotAnItem:
      io.err << "game-service prizes deliver: prize " << *id << " is cash, which " << d.prize.player
             << " collects in the launcher\n";
      return 1;
    case DeliveryOutcome::AlreadyDelivered:
      io.err << "game-service prizes deliver: prize " << *id << " was delivered already (" << d.prize.delivered_at
             << " by " << d.prize.delivered_by << "); nothing changed\n";
      return 1;
  }
  // Reached only for a value outside the four enumerators handled, which counts as a failure.
  return 1;
}

}  // namespace

int prizes_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  // The action is checked before the database is opened, so a wrong action never opens it.
  if (action != "list" && action != "deliver") return usage_error(io, "prizes", "give an action: list or deliver");
  auto db = open_service_database(settings, io.err);
  return action == "list" ? list(*db, args, io) : deliver(*db, args, io);
}

}  // namespace game_service
