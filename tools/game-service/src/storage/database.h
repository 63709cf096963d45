#pragma once
// The stores' one way to the database, whichever engine is behind it (storage/sqlite/, storage/postgres/).
// A store leases a connection for one piece of work; values only ever reach SQL through bind(), never
// through the text. SQL is written once for both engines: placeholders are `?1`, `?2`... (or plain `?`,
// numbered in order), new ids come from RETURNING, conflicts are `ON CONFLICT ... DO ...`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace game_service {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Another transaction touched the same rows first (PostgreSQL's serialization failure or deadlock): the
// whole transaction may simply run again. transact() does that.
struct DbConflict : DbError {
  using DbError::DbError;
};

// The database could serve, but not this request in time: conflicts went on past transact()'s time bound,
// or no pooled connection came free. The request may be sent again shortly (an answer 503 with
// Retry-After), nothing of it was done.
struct DbBusy : DbError {
  using DbError::DbError;
};

// The database cannot be reached: down, restarting, or this connection cut. `nothing_committed` says that
// the failure came inside a transaction before its COMMIT was sent (or before anything was sent), so the
// work may run again on a fresh connection; otherwise whether it took effect is unknown.
struct DbUnavailable : DbError {
  DbUnavailable(const std::string& what, bool before_commit) : DbError(what), nothing_committed(before_commit) {}
  bool nothing_committed;
};

enum class Engine { Sqlite, Postgres };

class StatementImpl {
 public:
  virtual ~StatementImpl() = default;
  virtual void bind(int index, std::string_view text) = 0;
  virtual void bind(int index, std::int64_t value) = 0;
  virtual void bind_null(int index) = 0;
  virtual bool step() = 0;
  virtual std::int64_t integer(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual bool is_null(int column) const = 0;
};

class Statement {
 public:
  explicit Statement(std::unique_ptr<StatementImpl> impl) : impl_(std::move(impl)) {}

  Statement& bind(int index, std::string_view text) {
    impl_->bind(index, text);
    return *this;
  }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value) {
    impl_->bind(index, value);
    return *this;
  }
  Statement& bind_null(int index) {
    impl_->bind_null(index);
    return *this;
  }

  // True while a row is available; false when the statement is done.
  bool step() { return impl_->step(); }
  void run() {
    while (step()) {
    }
  }

  std::int64_t integer(int column) const { return impl_->integer(column); }
  std::string text(int column) const { return impl_->text(column); }
  bool is_null(int column) const { return impl_->is_null(column); }

 private:
  std::unique_ptr<StatementImpl> impl_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Engine engine() const = 0;
  virtual Statement prepare(std::string_view sql) = 0;
  // Statements without values, possibly several separated by ';'.
  virtual void exec(const std::string& sql) = 0;
  // Rows changed by the last statement run on this connection.
  virtual std::int64_t changes() const = 0;
  // Opens the kind of write transaction that makes a read-then-write safe against every other writer.
  virtual void begin() = 0;
};

// A connection held for one piece of work; given back when the lease ends.
class Lease {
 public:
  Lease(Connection& conn, std::function<void()> release) : conn_(&conn), release_(std::move(release)) {}
  ~Lease() {
    if (release_) release_();
  }
  Lease(Lease&& other) noexcept : conn_(other.conn_), release_(std::exchange(other.release_, nullptr)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;

  Connection* operator->() const { return conn_; }
  Connection& operator*() const { return *conn_; }

 private:
  Connection* conn_;
  std::function<void()> release_;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Engine engine() const = 0;
  // Waits for a free connection, checked to be alive (one cut by a database restart is opened anew);
  // throws DbBusy when none comes free in time, DbUnavailable when the database cannot be reached.
  // Handlers run on many threads; never lease twice on one thread at once.
  virtual Lease lease() = 0;
  // A round trip on every idle connection, dead ones opened anew: empty when the pool can serve, else
  // why it cannot (for GET /health).
  virtual std::string check_connections() = 0;
};

// The waits between the tries of a conflicting transaction: growing from 2 ms to 250 ms, each a random
// part of its step so that the transactions that collided do not collide again in step, until `budget`
// has passed since the first try.
class RetryPacing {
 public:
  explicit RetryPacing(std::chrono::milliseconds budget = std::chrono::seconds(8));
  // Sleeps before the next try and answers true, or answers false once the budget is spent.
  bool wait();
  int tries() const { return tries_; }

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::microseconds step_{2000};
  int tries_ = 1;
};

// One write transaction on the connection; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& conn) : conn_(conn) { conn_.begin(); }
  ~Transaction() {
    if (open_) {
      try {
        conn_.exec("ROLLBACK");
      } catch (const DbError&) {
        // Nothing more can be done; both engines roll back an unfinished transaction on their own.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    conn_.exec("COMMIT");
    open_ = false;
  }

 private:
  Connection& conn_;
  bool open_ = true;
};

// Runs `work(connection)` on a leased connection, again from the start whenever the engine reports a
// conflict with another transaction: `work` opens its own Transaction, and anything it decided from what
// it read is decided anew. Money and prizes change only this way, so each change happens exactly once
// whichever instance serves it. Tries are paced by RetryPacing; a conflict that outlasts it is DbBusy.
template <class Work>
auto transact(Connection& conn, Work&& work) {
  RetryPacing pacing;
  for (;;) {
    try {
      return work(conn);
    } catch (const DbConflict& e) {
      if (!pacing.wait())
        throw DbBusy("still in conflict after " + std::to_string(pacing.tries()) + " tries: " + e.what());
    }
  }
}

// As above, each try on a connection leased for it (so the pool is not held while waiting). A connection
// lost before anything was committed (a database restart cut it) costs one more try on a fresh one.
template <class Work>
auto transact(Database& db, Work&& work) {
  RetryPacing pacing;
  bool reconnected = false;
  for (;;) {
    try {
      auto conn = db.lease();
      return work(*conn);
    } catch (const DbConflict& e) {
      if (!pacing.wait())
        throw DbBusy("still in conflict after " + std::to_string(pacing.tries()) + " tries: " + e.what());
    } catch (const DbUnavailable& e) {
      if (!e.nothing_committed || reconnected) throw;
      reconnected = true;
    }
  }
}

}  // namespace game_service
