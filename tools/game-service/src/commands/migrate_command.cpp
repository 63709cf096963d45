// game-service migrate: brings the database's schema up to this version's. On PostgreSQL it is run with
// the role that owns the tables, so that the instances' own role needs no right to change the schema.
#include "commands/command_support.h"
#include "storage/data_folder.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service migrate

Applies the migrations of this version that the database has not seen yet (the service does the same when
it starts) and prints the schema version reached. On PostgreSQL, run it with the owner's role
(--database with the owner's user) before the instances start, and after each upgrade.
)";

}  // namespace

int migrate_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  if (!no_leftovers(io, "migrate", args)) return 2;
  auto db = open_service_database(settings, io.err);
  auto conn = db->lease();
  auto q = conn->prepare("SELECT MAX(version) FROM schema_version");
  q.step();
  io.out << "game-service: the database's schema is at version " << q.integer(0) << "\n";
  return 0;
}

}  // namespace game_service
