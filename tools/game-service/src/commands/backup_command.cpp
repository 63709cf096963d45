// game-service backup FILE, game-service restore FILE.
#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "commands/postgres_backup.h"
#include "storage/database_backup.h"

namespace game_service {
namespace {

constexpr const char* kBackupHelp = R"(usage: game-service backup FILE

Writes a consistent copy of the service's database to FILE (0600) while the service keeps running:
one committed snapshot, including what is still in the WAL file. FILE must not exist yet; it appears
only once complete. Copy it off the machine; restore it with game-service restore.
On PostgreSQL (--database) the copy is pg_dump's custom format; the password goes to pg_dump in its
environment, never on its command line.
)";

constexpr const char* kRestoreHelp = R"(usage: game-service restore FILE [--force]

Replaces the database's whole content with the backup FILE made by game-service backup. The backup is
checked first (SQLite integrity, a schema this version knows); when it fails, nothing changes. Newer
migrations are applied to the restored content. Stop the service first (systemctl stop game-service):
while a service serves this database, restore refuses unless given --force. Sessions and orders made
after the backup are lost with the restore.
On PostgreSQL (--database, as the owner's role) the backup goes back with pg_restore in one transaction;
stop every instance first: while other connections use the database, restore refuses unless --force.
)";

}  // namespace

// The backup file is the first argument that does not start with "--"; any further argument is
// refused before the database is touched.
int backup_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kBackupHelp;
    return 0;
  }
  const std::string file = take_word(args);
  if (file.empty()) return usage_error(io, "backup", "give the backup file");
  if (!no_leftovers(io, "backup", args)) return 2;
  // This refusal applies only with no --database setting and a moved-to-PostgreSQL note beside the
  // SQLite path; it returns 1 before the database is opened, so the stale copy is neither created
  // nor migrated.
  if (const auto note = moved_to_postgres_note(settings.effective_db_path());
      settings.database.empty() && std::filesystem::exists(note)) {
    io.err << "game-service backup: " << settings.effective_db_path().string()
           << " is the old copy of a database moved to PostgreSQL (" << note.string()
           << "): give the PostgreSQL database (load the env file that names it in GAME_SERVICE_DATABASE); "
              "nothing written\n";
    return 1;
  }
  // Opening first creates and migrates the database when there is none yet, so a backup always has a schema.
  open_service_database(settings, io.err).reset();
  // An empty database setting means the SQLite file at effective_db_path; anything else is handed
  // to the PostgreSQL backup.
  const std::string err = settings.database.empty() ? backup_database(settings.effective_db_path(), file)
                                                    : backup_postgres(settings.database, file);
  if (!err.empty()) {
    io.err << "game-service backup: " << err << "\n";
    return 1;
  }
  io.out << "game-service: database backed up to " << file << "\n";
  return 0;
}

// --force is taken out first, so the file is the remaining word; on PostgreSQL the check for other
// connections and the force flag are left to restore_postgres.
int restore_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kRestoreHelp;
    return 0;
  }
  const bool force = take_flag(args, "--force");
  const std::string file = take_word(args);
  if (file.empty()) return usage_error(io, "restore", "give the backup file");
  if (!no_leftovers(io, "restore", args)) return 2;
  if (!settings.database.empty()) {
    if (auto err = restore_postgres(settings.database, file, force); !err.empty()) {
      io.err << "game-service restore: " << err << "; nothing changed\n";
      return 1;
    }
    // Newer migrations, as after a SQLite restore.
    open_service_database(settings, io.err).reset();
    io.out << "game-service: database restored from " << file << "\n";
    return 0;
  }
  // --force skips this check entirely; without it, a database that a service is using is never
  // replaced.
  if (!force && database_is_served(settings.effective_db_path())) {
    io.err << "game-service restore: a running service holds " << settings.effective_db_path().string()
           << "; stop it first (systemctl stop game-service), or give --force; nothing changed\n";
    return 1;
  }
  // A missing database is made first, private; an existing one is not opened here, as it may be the
  // damaged one being replaced.
  if (!std::filesystem::exists(settings.effective_db_path())) open_service_database(settings, io.err).reset();
  // Any error from restore_database returns 1 with the message, and the help text promises that
  // nothing changed in that case.
  if (auto err = restore_database(settings.effective_db_path(), file); !err.empty()) {
    io.err << "game-service restore: " << err << "; nothing changed\n";
    return 1;
  }
  io.out << "game-service: database restored from " << file << "\n";
  return 0;
}

}  // namespace game_service
