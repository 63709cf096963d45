#pragma once
// The shared engine: several service instances on one PostgreSQL database, each with a small pool of
// connections. Write transactions are SERIALIZABLE; a conflict surfaces as DbConflict for transact() to
// run the work again.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/database.h"

struct pg_conn;

namespace game_service {

// "postgres://user:secret@host/db" with the password replaced by "***", for logs and errors.
std::string redact_database_url(const std::string& url);
bool is_postgres_url(const std::string& text);
// `?1`, `?2` and plain `?` outside quotes as PostgreSQL's `$1`, `$2`, ...
std::string number_placeholders(std::string_view sql);

class PgConnection final : public Connection {
 public:
  // Connects; throws DbError naming the redacted address.
  explicit PgConnection(const std::string& url);
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  Engine engine() const override { return Engine::Postgres; }
  Statement prepare(std::string_view sql) override;
  void exec(const std::string& sql) override;
  std::int64_t changes() const override { return changes_; }
  void begin() override { exec("BEGIN ISOLATION LEVEL SERIALIZABLE"); }

  pg_conn* raw() const { return conn_; }
  void set_changes(std::int64_t n) { changes_ = n; }
  // Known to be cut: a statement on it failed so, or the server closed it (a restart closes every
  // connection; libpq notices only when it reads from the socket, which this does without a round trip).
  bool lost();
  // A round trip answered.
  bool answers();
  // Connects again on the same settings; throws DbUnavailable when the server cannot be reached.
  void reopen();

  // The pool's count of lost connections when this one was last known good (the pool's lock guards it).
  std::uint64_t checked_at = 0;

 private:
  pg_conn* conn_ = nullptr;
  std::int64_t changes_ = 0;
};

class PgDatabase final : public Database {
 public:
  // Opens `pool_size` connections; throws DbError.
  PgDatabase(std::string url, int pool_size);

  Engine engine() const override { return Engine::Postgres; }
  Lease lease() override { return lease_within(std::chrono::seconds(10)); }
  std::string check_connections() override;

 private:
  Lease lease_within(std::chrono::milliseconds wait);
  void give_back(PgConnection* conn);

  std::string url_;
  std::vector<std::unique_ptr<PgConnection>> all_;
  std::vector<PgConnection*> free_;
  // How many leases ended on a lost connection: once one was lost, the others are asked for a round
  // trip before their next use, since whatever cut it (a database restart) cut them too.
  std::uint64_t lost_count_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

// Applies the migrations not applied yet, all in one transaction under an advisory lock, so that instances
// starting together apply each exactly once. Returns the schema version reached.
int apply_postgres_migrations(Database& db);

}  // namespace game_service
