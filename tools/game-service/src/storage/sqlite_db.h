#pragma once
// A thin RAII layer over SQLite. Values only ever reach SQL through bind(), never through the text.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace game_service {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);

  // True while a row is available; false when the statement is done.
  bool step();
  void run() {
    while (step()) {
    }
  }

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  explicit Db(const std::filesystem::path& file);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  void exec(const std::string& sql);
  std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }
  // Moves whenever another connection (another process: an operator's command) commits a change, never for
  // this connection's own commits: what a cache of the database checks before it trusts itself.
  std::int64_t data_version();

  // Handlers run on many threads; every use of the connection holds this lock.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

// Applies the migrations compiled into the program that the database has not seen yet, each in its own
// transaction, and records the schema version reached. Returns that version.
int apply_migrations(Db& db);

}  // namespace game_service
