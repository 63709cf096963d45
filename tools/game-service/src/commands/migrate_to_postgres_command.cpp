// game-service migrate-to-postgres --from FILE: copies a SQLite database of the service into the empty
// PostgreSQL database the settings name, in one transaction that commits only when the copy is checked.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "auth/credentials.h"
#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "storage/migrations_embedded.h"
#include "storage/postgres/pg_database.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service migrate-to-postgres [--from FILE] --database postgres://...

Copies every table of the SQLite database FILE (DATA_DIR/service.db unless given) into the PostgreSQL
database of --database (or GAME_SERVICE_DATABASE), which must hold no rows yet: run it with the owner's
role, the single service stopped. PostgreSQL gets this version's schema first. The copy is one
transaction: each table's id counter is set past the copied ids, then the row count of every table and
the sums of cash and spins are compared on both sides and printed; it commits only when they agree, and
otherwise leaves the PostgreSQL database as it was. The SQLite file is only read; a note beside it,
FILE.moved-to-postgres, says where it went, and game-service backup refuses to save the old file from then on.
)";

// The sums an operator checks: the players' money and spins.
const std::vector<std::pair<std::string, std::string>> kBalances = {
    {"cash", "SELECT COALESCE(SUM(cash), 0) FROM account_cash"},
    {"spins", "SELECT COALESCE(SUM(spins), 0) FROM wheel_spin_balance"},
};

// Owns the SQLite handle and closes it when it goes out of scope; closing a null handle does
// nothing. error() reports "out of memory" when there is no handle at all, which is how the open
// reports that it could not allocate one.
struct Sqlite {
  sqlite3* db = nullptr;
  ~Sqlite() { sqlite3_close(db); }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
  // Every row of `sql`, each column as text (nullopt for NULL).
  std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // A statement that does not prepare throws with SQLite's message.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(error());
    std::vector<std::vector<std::optional<std::string>>> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      auto& row = out.emplace_back();
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite turns numbers into their text form here. A null pointer means SQL NULL, and it is
        // kept apart from empty text.
        const auto* text = sqlite3_column_text(stmt, i);
        if (text) row.emplace_back(reinterpret_cast<const char*>(text));
        else row.emplace_back(std::nullopt);
      }
    }
    // The statement is finalized before the result code is checked, so an error throws without
    // leaving it open. Any code other than SQLITE_DONE ends the loop as an error.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(error());
    return out;
  }
  // First column of the first row. It throws std::out_of_range when there are no rows, and NULL
  // becomes "".
  std::string single(const std::string& sql) { return rows(sql).at(0).at(0).value_or(""); }
};

struct Pg {
  PGconn* conn = nullptr;
  ~Pg() { PQfinish(conn); }
  // Runs `sql` with text parameters whose types PostgreSQL takes from where they go; throws on an error.
  std::vector<std::vector<std::string>> run(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    std::vector<const char*> values;
    // A nullopt parameter is sent as a null pointer, which libpq passes as SQL NULL. Every
    // parameter goes as text, with no declared types.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
        &PQclear);
    // Only COMMAND_OK and TUPLES_OK count as success. Anything else throws with libpq's message,
    // stripped of its trailing newlines.
    const auto status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string text = PQerrorMessage(conn);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      throw std::runtime_error(text);
    }
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < PQntuples(res.get()); ++r) {
      auto& row = out.emplace_back();
      // PQgetvalue gives "" for NULL, so in results a NULL and an empty value look the same.
      for (int c = 0; c < PQnfields(res.get()); ++c) row.emplace_back(PQgetvalue(res.get(), r, c));
    }
    return out;
  }
  std::string single(const std::string& sql) { return run(sql).at(0).at(0); }
};

// Wraps a name in double quotes so PostgreSQL keeps its case and accepts reserved words as names.
std::string identifier(const std::string& name) { return "\"" + name + "\""; }

// The tables to copy, each after the tables it refers to, so that foreign keys hold at every insert.
std::vector<std::string> tables_in_order(Sqlite& source) {
  // Internal sqlite_ tables and schema_version are left out; PostgreSQL gets its own
  // schema_version from the service's migrations. The names are sorted, so the order is the same
  // on every run.
  std::vector<std::string> left;
  for (auto& row : source.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "AND name <> 'schema_version' ORDER BY name"))
    left.push_back(*row[0]);
  // Self-references are dropped because a table cannot wait for itself. Tables with no foreign
  // keys get no entry, and needs[t] then yields an empty set that all_of counts as satisfied.
  std::map<std::string, std::set<std::string>> needs;
  for (const auto& t : left)
    for (auto& fk : source.rows("SELECT \"table\" FROM pragma_foreign_key_list('" + t + "')"))
      if (*fk[0] != t) needs[t].insert(*fk[0]);
  std::vector<std::string> order;
  // Each pass takes the first remaining table whose referenced tables are all placed. Example:
  // with orders referring to users, users is placed first and orders on a later pass. When no
  // table is ready, the references form a cycle and the copy stops.
  while (!left.empty()) {
    auto ready = std::find_if(left.begin(), left.end(), [&](const std::string& t) {
      return std::all_of(needs[t].begin(), needs[t].end(),
                         [&](const std::string& n) { return std::find(order.begin(), order.end(), n) != order.end(); });
    });
    if (ready == left.end()) throw std::runtime_error("the SQLite database's tables refer to each other in a circle");
    order.push_back(*ready);
    left.erase(ready);
  }
  return order;
}

// The copy is committed; the note only keeps later backups off the old file, so failing to write it is a
// warning.
std::string write_moved_note(const std::filesystem::path& from, const std::string& address) {
  // Returns "" on success, otherwise a message for the caller to print as a warning. The note is
  // created as a private file, and its contents are replaced when it already exists.
  const auto note = moved_to_postgres_note(from);
  try {
    create_private_file(note);
    std::ofstream out(note, std::ios::trunc);
    // The address is redacted before it is written to disk.
    out << "copied into " << redact_database_url(address) << " at " << iso_time_now()
        << "; the service's database is that one now (GAME_SERVICE_DATABASE)\n";
    if (!out.flush()) return "cannot write " + note.string();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

// The order matters: check the arguments, check that the SQLite file is at this version's schema,
// migrate PostgreSQL, lock and check each table is empty, copy, compare, and commit only when
// everything agrees. The note is written only after the commit.
int migrate_to_postgres_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::filesystem::path from = take_option(args, "--from").value_or(settings.effective_db_path().string());
  if (!no_leftovers(io, "migrate-to-postgres", args)) return 2;
  const std::string address = settings.database;
  // rfind with position 0 is a prefix test. Either URL scheme is accepted, and anything else is a
  // usage error before any file or database is touched.
  if (address.rfind("postgres://", 0) != 0 && address.rfind("postgresql://", 0) != 0)
    return usage_error(io, "migrate-to-postgres", "give the PostgreSQL database with --database postgres://...");
  // Every failure before the commit ends here with status 1. The message also tells the operator
  // that nothing was kept.
  const auto fail = [&](const std::string& text) {
    io.err << "game-service migrate-to-postgres: " << text << "; the PostgreSQL database is unchanged\n";
    return 1;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) return fail("no SQLite database at " + from.string());

  Sqlite source;
  if (sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return fail("cannot open " + from.string() + ": " + source.error());
  // Waits up to 5000 ms for a writer holding the SQLite file's lock instead of failing at once.
  sqlite3_busy_timeout(source.db, 5000);
  try {
    int newest = 0;
    // The source must be at exactly the newest embedded SQLite migration, neither older nor newer.
    // A missing schema_version table or a non-numeric version throws and is reported as not being
    // a database of the service.
    for (const auto& m : embedded_migrations(Engine::Sqlite)) newest = std::max(newest, m.version);
    if (std::stoi(source.single("SELECT COALESCE(MAX(version), 0) FROM schema_version")) != newest)
      return fail(from.string() + " is not at this version's schema (" + std::to_string(newest) +
                  "): run this version's game-service migrate on it first");
  } catch (const std::exception& e) {
    return fail(from.string() + " is not a database of the game service: " + e.what());
  }

  // PostgreSQL gets this version's schema, as the service would give it.
  open_service_database(settings, io.err).reset();
  // Its own connection is opened only after the migration's database handle has been released.
  Pg target;
  target.conn = PQconnectdb(address.c_str());
  if (PQstatus(target.conn) != CONNECTION_OK) {
    std::string text = PQerrorMessage(target.conn);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return fail("cannot connect: " + text);
  }
  try {
    const auto tables = tables_in_order(source);
    // Everything from here on runs in one transaction. On a throw, or on the early return for a
    // table that already holds rows, no COMMIT is sent, and closing the connection when `target`
    // goes out of scope leaves PostgreSQL without the transaction's changes.
    target.run("BEGIN ISOLATION LEVEL SERIALIZABLE");
    for (const auto& t : tables) {
      // No instance may write while the copy runs; and what is there already is never mixed with a copy.
      target.run("LOCK TABLE " + identifier(t) + " IN ACCESS EXCLUSIVE MODE");
      // PostgreSQL returns a boolean as text, "t" or "f".
      if (target.single("SELECT EXISTS (SELECT 1 FROM " + identifier(t) + ")") == "t")
        return fail("table " + t + " of the PostgreSQL database holds rows already; give an empty database");
    }
    io.out << std::left << std::setw(24) << "table" << std::right << std::setw(12) << "SQLite" << std::setw(12)
           << "PostgreSQL" << "\n";
    bool agree = true;
    for (const auto& t : tables) {
      std::vector<std::string> columns;
      // The source's column names, in declared order, are used on both sides, so each PostgreSQL
      // table must have columns with the same names.
      for (auto& c : source.rows("SELECT name FROM pragma_table_info('" + t + "') ORDER BY cid")) columns.push_back(*c[0]);
      std::string names, marks;
      for (size_t i = 0; i < columns.size(); ++i) {
        names += std::string(i ? ", " : "") + identifier(columns[i]);
        // Builds matching placeholders; for three columns, "$1, $2, $3".
        marks += std::string(i ? ", $" : "$") + std::to_string(i + 1);
      }
      // One INSERT per row, and PostgreSQL infers each column's type from the target column. After
      // a table's rows, setval gives its id sequence GREATEST(max id, 1), marked called only when
      // rows exist. With max id 42 the next id is 43; with an empty table it is 1.
      for (const auto& row : source.rows("SELECT " + names + " FROM " + identifier(t)))
        target.run("INSERT INTO " + identifier(t) + " (" + names + ") VALUES (" + marks + ")", row);
      // Ids made later by the instances start past the copied ones.
      if (std::find(columns.begin(), columns.end(), "id") != columns.end() &&
          !target.run("SELECT pg_get_serial_sequence($1, 'id')", {identifier(t)}).at(0).at(0).empty())
        target.run("SELECT setval(pg_get_serial_sequence($1, 'id'), GREATEST(COALESCE(MAX(id), 0), 1), MAX(id) IS NOT NULL) FROM " +
                       identifier(t),
                   {identifier(t)});
      const std::string count = "SELECT COUNT(*) FROM " + identifier(t);
      // Counts are compared as the text each database prints.
      const std::string a = source.single(count), b = target.single(count);
      // Once one comparison fails, `agree` stays false, but every table is still printed so the
      // operator sees each line.
      agree = agree && a == b;
      io.out << std::left << std::setw(24) << t << std::right << std::setw(12) << a << std::setw(12) << b << "\n";
    }
    for (const auto& [what, sql] : kBalances) {
      const std::string a = source.single(sql), b = target.single(sql);
      agree = agree && a == b;
      io.out << std::left << std::setw(24) << ("sum of " + what) << std::right << std::setw(12) << a << std::setw(12)
             << b << "\n";
    }
    if (!agree) {
      // The transaction is rolled back explicitly before failing, after the comparison table has
      // been printed.
      target.run("ROLLBACK");
      return fail("the copy does not agree with " + from.string() + " (above)");
    }
    target.run("COMMIT");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  io.out << "game-service: " << from.string() << " copied into PostgreSQL; the counts and sums above agree\n";
  // Failing to write the note does not undo the committed copy. It prints a warning and the exit
  // status stays 0.
  if (auto err = write_moved_note(from, address); !err.empty())
    io.err << "game-service migrate-to-postgres: warning: " << err << "\n";
  return 0;
}

}  // namespace game_service
