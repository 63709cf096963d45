#include "storage/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include "storage/migrations_embedded.h"

namespace game_service {
namespace {

class SqliteStatement final : public StatementImpl {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      throw DbError(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void bind(int index, std::string_view text) override {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      throw DbError(std::string("SQL bind failed: ") + sqlite3_errmsg(db_));
  }
  void bind(int index, std::int64_t value) override {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
      throw DbError(std::string("SQL bind failed: ") + sqlite3_errmsg(db_));
  }
  void bind_null(int index) override { sqlite3_bind_null(stmt_, index); }

  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Another process held the write lock past the busy timeout: the request may be tried again.
    if (rc == SQLITE_BUSY) throw DbBusy(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
    throw DbError(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
  }

  std::int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const override {
    const auto* p = sqlite3_column_text(stmt_, column);
    if (p == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  bool is_null(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DbError("cannot open database " + file.string() + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA foreign_keys = ON");
  exec("PRAGMA journal_mode = WAL");
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

Statement SqliteConnection::prepare(std::string_view sql) {
  return Statement(std::make_unique<SqliteStatement>(db_, sql));
}

void SqliteConnection::exec(const std::string& sql) {
  char* err = nullptr;
  if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    if (rc == SQLITE_BUSY) throw DbBusy("SQL failed: " + msg);
    throw DbError("SQL failed: " + msg);
  }
}

std::int64_t SqliteConnection::changes() const { return sqlite3_changes(db_); }

std::string SqliteDatabase::check_connections() {
  try {
    auto c = lease();
    c->prepare("SELECT 1").step();
  } catch (const DbError& e) {
    return e.what();
  }
  return {};
}

int apply_sqlite_migrations(Database& db) {
  auto c = db.lease();
  c->exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL, applied_at TEXT NOT NULL)");
  int current = 0;
  {
    auto q = c->prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    if (q.step()) current = static_cast<int>(q.integer(0));
  }
  refuse_newer_schema(current, Engine::Sqlite);
  for (const auto& m : embedded_migrations(Engine::Sqlite)) {
    if (m.version <= current) continue;
    Transaction tx(*c);
    c->exec(std::string(m.sql));
    c->prepare("INSERT INTO schema_version (version, applied_at) VALUES (?1, strftime('%Y-%m-%dT%H:%M:%fZ','now'))")
        .bind(1, std::int64_t{m.version})
        .run();
    tx.commit();
    current = m.version;
  }
  return current;
}

}  // namespace game_service
