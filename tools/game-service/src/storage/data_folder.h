#pragma once
// The service's data folder and database, kept private: the database holds password hashes, session
// token hashes and the buyers' CPF numbers.
#include <memory>
#include <ostream>

#include "settings.h"
#include "storage/database.h"

namespace game_service {

// With settings.database, connects to PostgreSQL. Otherwise creates the data folder (0700) and the SQLite
// file (0600) when they are missing and warns on `warnings` when existing ones are open to other users;
// SQLite gives the -wal and -shm files the database file's mode. Either way applies the migrations. Throws
// DbError or filesystem errors.
std::unique_ptr<Database> open_service_database(const Settings& settings, std::ostream& warnings);

// Creates `file` empty with mode 0600 when it does not exist; throws a filesystem error when it cannot.
void create_private_file(const std::filesystem::path& file);

// A serving service holds a shared lock on "<database>.serving" for its whole life (an operator's commands
// still run beside it); a restore, which must not replace the content under a running service, asks
// whether anyone holds it. The lock goes with the process, however it ends.
class ServingLock {
 public:
  explicit ServingLock(const std::filesystem::path& db_path);
  ~ServingLock();
  ServingLock(const ServingLock&) = delete;
  ServingLock& operator=(const ServingLock&) = delete;

 private:
  int fd_ = -1;
};

bool database_is_served(const std::filesystem::path& db_path);

// "<database>.moved-to-postgres", left by migrate-to-postgres beside the SQLite file it copied: from then
// on the file is the old copy, and a backup of it (a cron line run without the env file that names
// PostgreSQL) would save the wrong database while saying it saved one.
std::filesystem::path moved_to_postgres_note(const std::filesystem::path& db_path);

}  // namespace game_service
