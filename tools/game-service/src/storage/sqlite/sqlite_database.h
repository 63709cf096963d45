#pragma once
// The single-file engine: one connection, used by one thread at a time, for the demo and small operators.
#include <filesystem>
#include <mutex>

#include "storage/database.h"

struct sqlite3;

namespace game_service {

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Engine engine() const override { return Engine::Sqlite; }
  Statement prepare(std::string_view sql) override;
  void exec(const std::string& sql) override;
  std::int64_t changes() const override;
  // IMMEDIATE takes the write lock at once, so another process's writer waits instead of failing later.
  void begin() override { exec("BEGIN IMMEDIATE"); }

 private:
  sqlite3* db_ = nullptr;
};

class SqliteDatabase final : public Database {
 public:
  // Opens (creating) the file; throws DbError.
  explicit SqliteDatabase(const std::filesystem::path& file) : conn_(file) {}

  Engine engine() const override { return Engine::Sqlite; }
  Lease lease() override {
    mutex_.lock();
    return Lease(conn_, [this] { mutex_.unlock(); });
  }
  std::string check_connections() override;

 private:
  SqliteConnection conn_;
  std::mutex mutex_;
};

// Applies the migrations compiled into the program that the database has not seen yet, each in its own
// transaction, and records the schema version reached. Returns that version.
int apply_sqlite_migrations(Database& db);

}  // namespace game_service
