// game-service sessions: list and end the sessions of a player.
#include "stores/account_store.h"
#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "stores/player_admin.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service sessions list NAME
       game-service sessions end NAME [--reason TEXT] [--by OPERATOR]

  list  the open sessions of the account: id, device, address, last activity
  end   ends every session of the account at once; the launcher tells the player that the operator
        ended it, and the player signs in again (to keep them out, use players ban or disable);
        written to the audit record (game-service audit)
)";

}  // namespace

int sessions_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  // --name is taken before the action check, so it leaves args whatever the action; the positional
  // name is read only when it is absent.
  std::string name = take_option(args, "--name").value_or("");  // the spelling of end-sessions
  if (action != "list" && action != "end") return usage_error(io, "sessions", "give an action: list or end");
  auto by = take_actor(io, "sessions " + action, args, false);
  if (!by) return 2;
  if (name.empty()) name = take_word(args);
  if (name.empty()) return usage_error(io, "sessions " + action, "give the account's name");
  if (!no_leftovers(io, "sessions " + action, args)) return 2;
  // The database opens only after every argument has been checked.
  auto db = open_service_database(settings, io.err);
  AccountStore accounts(*db, settings.token_ttl_hours);
  // The lookup comes first so that an unknown name fails with status 1 for end as well as list,
  // instead of reporting 0 sessions ended.
  auto user = accounts.find_user_by_name(name);
  if (!user) {
    io.err << "game-service sessions " << action << ": no account named " << name << "\n";
    return 1;
  }
  if (action == "end") {
    // An empty result from end_sessions is printed as 0 sessions ended, still with exit status 0.
    const int n = PlayerAdmin(*db).end_sessions(name, *by).value_or(0);
    io.out << "game-service: " << n << " session(s) of " << name << " ended\n";
    return 0;
  }
  auto sessions = accounts.active_sessions(*user);
  TextTable table({"ID", "DEVICE", "ADDRESS", "LAST ACTIVE"});
  for (const auto& s : sessions) table.add({std::to_string(s.id), s.device_name, s.location, s.last_active});
  table.print(io.out);
  io.out << sessions.size() << " open session(s)\n";
  return 0;
}

}  // namespace game_service
