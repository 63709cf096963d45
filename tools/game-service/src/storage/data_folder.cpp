/*
 * Sets up the service's database. With a PostgreSQL URL it builds the connection pool and
 * migrates; otherwise it makes the data folder and the SQLite file private, warns about existing
 * ones with loose modes, then opens and migrates the file. create_private_file is the shared way
 * to make a 0600 file. A "<database>.serving" side file links a running service and a restore:
 * ServingLock holds a shared flock while it lives, and database_is_served probes it by trying an
 * exclusive one.
 */
#include "storage/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "storage/postgres/pg_database.h"
#include "storage/sqlite/sqlite_database.h"

namespace game_service {
namespace {

namespace fs = std::filesystem;

void create_private_folder(const fs::path& dir, std::ostream& warnings) {
  if (dir.empty()) return;
  // create_directories answers true only when it made the folder, so only a new folder gets its
  // mode replaced with 0700; an existing one is left as it is and only checked.
  if (fs::create_directories(dir)) {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    return;
  }
  auto perms = fs::status(dir).permissions();
  if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
    warnings << "game-service: warning: the data folder " << dir.string()
             << " is open to other users of this machine (chmod 700 it)\n";
}

}  // namespace

void create_private_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // An existing file is not an error and keeps whatever mode it has.
    if (errno == EEXIST) return;
    throw fs::filesystem_error("cannot create", file, std::error_code(errno, std::generic_category()));
  }
  // The process's umask may only have taken bits away; 0600 is what is wanted either way.
  ::fchmod(fd, 0600);
  ::close(fd);
}

std::unique_ptr<Database> open_service_database(const Settings& settings, std::ostream& warnings) {
  if (!settings.database.empty()) {
    auto db = std::make_unique<PgDatabase>(settings.database, settings.db_pool);
    apply_postgres_migrations(*db);
    return db;
  }
  create_private_folder(settings.data_dir, warnings);
  const fs::path db_path = settings.effective_db_path();
  // A database path inside data_dir is not created or checked a second time.
  if (db_path.has_parent_path() && db_path.parent_path() != settings.data_dir)
    create_private_folder(db_path.parent_path(), warnings);
  if (fs::exists(db_path)) {
    auto perms = fs::status(db_path).permissions();
    if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
      warnings << "game-service: warning: the database " << db_path.string()
               << " is readable by other users of this machine (chmod 600 it)\n";
  } else {
    create_private_file(db_path);
  }
  auto db = std::make_unique<SqliteDatabase>(db_path);
  apply_sqlite_migrations(*db);
  return db;
}

namespace {

int open_serving_lock(const fs::path& db_path) {
  const fs::path file = db_path.string() + ".serving";
  // O_CREAT means the service and a restore always lock the same file, whichever runs first; flock
  // needs no write access.
  return ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

ServingLock::ServingLock(const fs::path& db_path) : fd_(open_serving_lock(db_path)) {
  // Shared and non-blocking, so several serving processes can hold it together.
  if (fd_ >= 0) ::flock(fd_, LOCK_SH | LOCK_NB);
}

ServingLock::~ServingLock() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path moved_to_postgres_note(const fs::path& db_path) { return db_path.string() + ".moved-to-postgres"; }

bool database_is_served(const fs::path& db_path) {
  const int fd = open_serving_lock(db_path);
  if (fd < 0) return false;
  // Only EWOULDBLOCK counts as held, so any other failure reads as not served. When the exclusive
  // lock is taken, close releases it again.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace game_service
