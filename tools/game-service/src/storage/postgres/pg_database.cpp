#include "storage/postgres/pg_database.h"

#include <libpq-fe.h>
#include <poll.h>
#include <strings.h>

#include <charconv>
#include <optional>

#include "storage/migrations_embedded.h"

namespace game_service {
namespace {

// Any number, as long as no other user of the database takes the same advisory lock.
constexpr std::int64_t kMigrationLock = 0x67616d6573766331;
constexpr Oid kInt8 = 20;

std::string error_text(PGconn* conn, const PGresult* res) {
  std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  return msg;
}

bool succeeded(const PGresult* res) {
  const auto status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The failure was the connection's, not the statement's: cut, the server shutting down or starting up.
bool connection_failed(PGconn* conn, const PGresult* res) {
  if (PQstatus(conn) == CONNECTION_BAD) return true;
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (state == nullptr) return res == nullptr;
  const std::string_view s(state);
  return s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03";
}

// Throws DbConflict for a serialization failure or deadlock, DbUnavailable for a lost connection (with
// `nothing_committed` as the caller knows it), DbError for anything else gone wrong.
void check(PGconn* conn, const PGresult* res, const char* what, bool nothing_committed) {
  if (succeeded(res)) return;
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const std::string msg = std::string(what) + ": " + error_text(conn, res);
  if (state && (std::string_view(state) == "40001" || std::string_view(state) == "40P01")) throw DbConflict(msg);
  if (connection_failed(conn, res)) throw DbUnavailable(msg, nothing_committed);
  throw DbError(msg);
}

// Inside a transaction block nothing is committed before COMMIT: a statement lost there undid itself.
bool inside_transaction(PGconn* conn) {
  const auto status = PQtransactionStatus(conn);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool starts_with(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PgStatement final : public StatementImpl {
 public:
  PgStatement(PgConnection& conn, std::string_view sql) : conn_(conn), sql_(number_placeholders(sql)) {}

  void bind(int index, std::string_view text) override { slot(index) = Param{std::string(text), 0}; }
  void bind(int index, std::int64_t value) override { slot(index) = Param{std::to_string(value), kInt8}; }
  void bind_null(int index) override { slot(index) = std::nullopt; }

  bool step() override {
    if (!result_) {
      std::vector<const char*> values;
      std::vector<Oid> types;
      for (const auto& p : params_) {
        values.push_back(p ? p->value.c_str() : nullptr);
        types.push_back(p ? p->type : 0);
      }
      const auto run = [&] {
        result_.reset(PQexecParams(conn_.raw(), sql_.c_str(), static_cast<int>(values.size()), types.data(),
                                   values.data(), nullptr, nullptr, 0));
      };
      const bool in_transaction = inside_transaction(conn_.raw());
      // A read on its own changes nothing, so one lost with its connection is asked again on a new one.
      const bool lone_read = !in_transaction && starts_with(sql_, "SELECT");
      run();
      if (lone_read && !succeeded(result_.get()) && connection_failed(conn_.raw(), result_.get())) {
        conn_.reopen();
        run();
      }
      check(conn_.raw(), result_.get(), "SQL failed", in_transaction || lone_read);
      const char* tuples = PQcmdTuples(result_.get());
      std::int64_t n = 0;
      std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), n);
      conn_.set_changes(n);
      row_ = -1;
    }
    return ++row_ < PQntuples(result_.get());
  }

  std::int64_t integer(int column) const override {
    const char* v = PQgetvalue(result_.get(), row_, column);
    // Comparisons answer booleans, which SQLite gives as 0 and 1.
    if (v[0] == 't' && v[1] == '\0') return 1;
    if (v[0] == 'f' && v[1] == '\0') return 0;
    std::int64_t n = 0;
    std::from_chars(v, v + std::char_traits<char>::length(v), n);
    return n;
  }
  std::string text(int column) const override {
    return std::string(PQgetvalue(result_.get(), row_, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row_, column)));
  }
  bool is_null(int column) const override { return PQgetisnull(result_.get(), row_, column) != 0; }

 private:
  struct Param {
    std::string value;
    Oid type;
  };
  std::optional<Param>& slot(int index) {
    if (index < 1) throw DbError("SQL bind failed: no parameter " + std::to_string(index));
    if (params_.size() < static_cast<size_t>(index)) params_.resize(static_cast<size_t>(index));
    return params_[static_cast<size_t>(index) - 1];
  }

  PgConnection& conn_;
  std::string sql_;
  std::vector<std::optional<Param>> params_;
  Result result_;
  int row_ = -1;
};

}  // namespace

bool is_postgres_url(const std::string& text) {
  return text.rfind("postgres://", 0) == 0 || text.rfind("postgresql://", 0) == 0;
}

std::string redact_database_url(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto at = url.find('@', scheme + 3);
  if (at == std::string::npos) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::string number_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int next = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char ch = sql[i];
    if (quote) {
      if (ch == quote) quote = 0;
      out += ch;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
      out += ch;
    } else if (ch == '?') {
      out += '$';
      if (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') continue;
      out += std::to_string(++next);
    } else {
      out += ch;
    }
  }
  return out;
}

PgConnection::PgConnection(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = error_text(conn_, nullptr);
    PQfinish(conn_);
    conn_ = nullptr;
    // libpq's own text never repeats the password, only host and port.
    throw DbError("cannot open database " + redact_database_url(url) + ": " + msg);
  }
  // Notices (such as "relation already exists, skipping") are not the operator's concern.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() { PQfinish(conn_); }

Statement PgConnection::prepare(std::string_view sql) {
  return Statement(std::make_unique<PgStatement>(*this, sql));
}

void PgConnection::exec(const std::string& sql) {
  // A COMMIT lost on the way may or may not have been carried out; a BEGIN lost did nothing.
  const bool nothing_committed = starts_with(sql, "BEGIN") || (inside_transaction(conn_) && !starts_with(sql, "COMMIT"));
  Result res(PQexec(conn_, sql.c_str()));
  check(conn_, res.get(), "SQL failed", nothing_committed);
}

bool PgConnection::lost() {
  if (PQstatus(conn_) == CONNECTION_BAD) return true;
  // An idle connection has nothing to read unless the server said goodbye (or closed the socket).
  pollfd p{PQsocket(conn_), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && PQconsumeInput(conn_) == 0) return true;
  return PQstatus(conn_) == CONNECTION_BAD;
}

bool PgConnection::answers() {
  Result res(PQexec(conn_, "SELECT 1"));
  return succeeded(res.get());
}

void PgConnection::reopen() {
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) throw DbUnavailable("cannot reach the database: " + error_text(conn_, nullptr), true);
}

PgDatabase::PgDatabase(std::string url, int pool_size) : url_(std::move(url)) {
  for (int i = 0; i < std::max(1, pool_size); ++i) {
    all_.push_back(std::make_unique<PgConnection>(url_));
    free_.push_back(all_.back().get());
  }
}

Lease PgDatabase::lease_within(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!freed_.wait_for(lock, wait, [this] { return !free_.empty(); }))
    throw DbBusy("no database connection came free in " + std::to_string(wait.count()) + " ms");
  PgConnection* conn = free_.back();
  free_.pop_back();
  const std::uint64_t seen = lost_count_;
  const bool suspect = conn->checked_at < seen;
  lock.unlock();
  try {
    if (conn->lost() || (suspect && !conn->answers())) conn->reopen();
  } catch (...) {
    give_back(conn);
    throw;
  }
  // Only this lease touches the connection until give_back() hands it over under the lock.
  conn->checked_at = seen;
  return Lease(*conn, [this, conn] { give_back(conn); });
}

std::string PgDatabase::check_connections() {
  std::vector<PgConnection*> idle;
  std::uint64_t seen = 0;
  {
    std::lock_guard lock(mutex_);
    idle.swap(free_);
    seen = lost_count_;
  }
  std::string problem;
  for (PgConnection* conn : idle) {
    // One that cannot be reopened tells for all: the rest go back unchecked.
    if (problem.empty()) {
      try {
        if (conn->lost() || !conn->answers()) {
          conn->reopen();
          if (!conn->answers()) problem = "a reopened connection does not answer: " + error_text(conn->raw(), nullptr);
        }
        if (problem.empty()) conn->checked_at = seen;
      } catch (const DbError& e) {
        problem = e.what();
      }
    }
    give_back(conn);
  }
  if (!idle.empty()) return problem;
  // Every connection is in use: one coming free soon is checked by its lease.
  try {
    auto conn = lease_within(std::chrono::seconds(2));
    conn->prepare("SELECT 1").step();
  } catch (const DbError& e) {
    return e.what();
  }
  return {};
}

void PgDatabase::give_back(PgConnection* conn) {
  const bool lost = PQstatus(conn->raw()) == CONNECTION_BAD;
  // A lease that ended inside a transaction (an exception between BEGIN and COMMIT) leaves none open.
  if (!lost && PQtransactionStatus(conn->raw()) != PQTRANS_IDLE) {
    PGresult* r = PQexec(conn->raw(), "ROLLBACK");
    PQclear(r);
  }
  {
    std::lock_guard lock(mutex_);
    if (lost) ++lost_count_;
    free_.push_back(conn);
  }
  freed_.notify_one();
}

int apply_postgres_migrations(Database& db) {
  auto c = db.lease();
  // READ COMMITTED, not the stores' SERIALIZABLE: an instance that waited for the lock must then see the
  // versions the one before it recorded, which an older snapshot would hide.
  c->exec("BEGIN");
  c->prepare("SELECT pg_advisory_xact_lock(?1)").bind(1, kMigrationLock).run();
  // Made only when missing: the instances' role, which may not create tables, starts on a schema the owner
  // brought up to date.
  bool has_versions = false;
  {
    auto q = c->prepare("SELECT CASE WHEN to_regclass('schema_version') IS NULL THEN 0 ELSE 1 END");
    has_versions = q.step() && q.integer(0) == 1;
  }
  if (!has_versions)
    c->exec("CREATE TABLE schema_version (version INTEGER NOT NULL, applied_at TEXT NOT NULL)");
  int current = 0;
  {
    auto q = c->prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    if (q.step()) current = static_cast<int>(q.integer(0));
  }
  refuse_newer_schema(current, Engine::Postgres);
  for (const auto& m : embedded_migrations(Engine::Postgres)) {
    if (m.version <= current) continue;
    c->exec(std::string(m.sql));
    c->prepare(
         "INSERT INTO schema_version (version, applied_at) "
         "VALUES (?1, to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'))")
        .bind(1, std::int64_t{m.version})
        .run();
    current = m.version;
  }
  // An error above leaves the transaction open; the lease's end rolls it back.
  c->exec("COMMIT");
  return current;
}

}  // namespace game_service
