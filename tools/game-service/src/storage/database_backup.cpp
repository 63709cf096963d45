/*
 * Copies the SQLite database out and back in. backup_database gives write_backup_file a callback
 * that runs VACUUM INTO on the partial path over a read-only connection. restore_database checks
 * the backup (integrity, a schema_version table, a version no newer than this program knows) and
 * creates the live file private when missing. It then copies every page with SQLite's backup API,
 * retrying while the file is locked, and reopens the result through SqliteDatabase to apply newer
 * migrations. SqliteFile owns a raw handle, so each early return closes it.
 */
#include "storage/database_backup.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "storage/backup_file.h"
#include "storage/data_folder.h"
#include "storage/migrations_embedded.h"
#include "storage/sqlite/sqlite_database.h"

namespace game_service {
namespace {

namespace fs = std::filesystem;

struct SqliteFile {
  sqlite3* db = nullptr;
  SqliteFile() = default;
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;
  ~SqliteFile() { close(); }
  // Resetting db to null makes a later close, such as the destructor's after an explicit close,
  // harmless.
  void close() {
    sqlite3_close(db);
    db = nullptr;
  }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

std::string open(SqliteFile& c, const fs::path& file, int flags) {
  if (sqlite3_open_v2(file.c_str(), &c.db, flags, nullptr) != SQLITE_OK)
    return "cannot open " + file.string() + ": " + c.error();
  // Waits up to 5 s for locks held by the running service instead of failing at once with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(c.db, 5000);
  return {};
}

// The first column of the first row of `sql`, as text; nullopt on an error.
std::optional<std::string> single_text(SqliteFile& c, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(c.db, sql, -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::string> out;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* p = sqlite3_column_text(stmt, 0);
    // A NULL value becomes an empty string, so MAX(version) over an empty table gives "", which
    // restore treats as not a backup.
    out = p ? reinterpret_cast<const char*>(p) : "";
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace

std::string backup_database(const fs::path& db_path, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(db_path, ec)) return "no database at " + db_path.string();
  return write_backup_file(target, [&](const fs::path& partial) -> std::string {
    SqliteFile source;
    if (auto err = open(source, db_path, SQLITE_OPEN_READONLY); !err.empty()) return err;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(source.db, "VACUUM INTO ?1", -1, &stmt, nullptr) != SQLITE_OK)
      return "backup failed: " + source.error();
    const std::string out = partial.string();
    // SQLITE_TRANSIENT makes SQLite copy the path text.
    sqlite3_bind_text(stmt, 1, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return "backup failed: " + source.error();
    return {};
  });
}

std::string restore_database(const fs::path& db_path, const fs::path& backup) {
  std::error_code ec;
  if (!fs::is_regular_file(backup, ec)) return "no backup file at " + backup.string();
  SqliteFile source;
  if (auto err = open(source, backup, SQLITE_OPEN_READONLY); !err.empty()) return err;
  auto integrity = single_text(source, "PRAGMA integrity_check");
  if (!integrity || *integrity != "ok")
    return backup.string() + " is not a sound SQLite database: " + integrity.value_or(source.error());
  auto schema = single_text(source, "SELECT MAX(version) FROM schema_version");
  if (!schema || schema->empty()) return backup.string() + " is not a backup of this service's database";
  // For example, a backup at schema 12 while this program knows up to 11 is refused before the
  // live file is touched.
  if (std::stoi(*schema) > newest_known_schema(Engine::Sqlite))
    return backup.string() + " comes from a newer version of the service (schema " + *schema +
           "); restore it with that version";

  if (!fs::exists(db_path, ec)) {
    if (db_path.has_parent_path()) fs::create_directories(db_path.parent_path(), ec);
    try {
      create_private_file(db_path);
    } catch (const fs::filesystem_error& e) {
      return e.what();
    }
  }
  SqliteFile live;
  if (auto err = open(live, db_path, SQLITE_OPEN_READWRITE); !err.empty()) return err;
  sqlite3_backup* copy = sqlite3_backup_init(live.db, "main", source.db, "main");
  if (copy == nullptr) return "restore failed: " + live.error();
  int rc = SQLITE_OK;
  // All pages in one step, so the copy is one write transaction; a running service holding the write
  // lock for a moment is waited for.
  for (int tries = 0; tries < 50; ++tries) {
    rc = sqlite3_backup_step(copy, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Finishing frees the backup object whatever happened; the last step's code alone decides
  // success.
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) return "restore failed: " + std::string(sqlite3_errstr(rc));
  live.close();
  source.close();

  // Both handles are closed first; the restored file is then opened afresh so
  // apply_sqlite_migrations brings it up to the newest schema.
  SqliteDatabase restored(db_path);
  apply_sqlite_migrations(restored);
  return {};
}

}  // namespace game_service
