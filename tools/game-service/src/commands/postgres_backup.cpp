#include "commands/postgres_backup.h"

#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "storage/backup_file.h"

extern char** environ;

namespace game_service {
namespace {

namespace fs = std::filesystem;

struct ToolTarget {
  std::string conninfo;  // keyword=value pairs, without the password
  std::string password;  // empty: libpq's own ways (PGPASSFILE, ~/.pgpass)
};

// A value of a keyword=value connection text, quoted as libpq reads it.
std::string conninfo_value(const char* value) {
  std::string out = "'";
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p == '\'' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "'";
}

// libpq parses the address (both spellings, percent-escapes and all); the password is kept apart.
std::string split_password(const std::string& address, ToolTarget& out) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
  if (options == nullptr) {
    std::string text = error ? error : "out of memory";
    PQfreemem(error);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return "the database address is not valid: " + text;
  }
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    if (std::strcmp(o->keyword, "password") == 0) {
      out.password = o->val;
      continue;
    }
    if (!out.conninfo.empty()) out.conninfo += ' ';
    out.conninfo += std::string(o->keyword) + "=" + conninfo_value(o->val);
  }
  PQconninfoFree(options);
  return {};
}

// Runs `args` (the program first, found on PATH) with this process's environment, plus PGPASSWORD when a
// password is given, and waits for it. Its own messages go to this process's standard error.
std::string run_tool(const std::vector<std::string>& args, const std::string& password) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "PGPASSWORD=", 11) != 0) env_text.emplace_back(*e);
  if (!password.empty()) env_text.push_back("PGPASSWORD=" + password);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()); rc != 0)
    return "cannot run " + args[0] + ": " + std::strerror(rc) + " (apt-get install postgresql-client)";
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "lost " + args[0] + ": " + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return args[0] + " failed (" +
         (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "signal " + std::to_string(WTERMSIG(status))) +
         ", its message above)";
}

// How many other sessions use the database (instances, an operator's psql); an error text on failure.
// Counted by database and process id only: the owner's role sees the other roles' sessions, but not their
// backend_type or state, which PostgreSQL shows only to their own role and to pg_read_all_stats.
std::string count_other_sessions(const std::string& address, long& count) {
  PGconn* conn = PQconnectdb(address.c_str());
  std::string error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = PQerrorMessage(conn);
  } else {
    PGresult* res = PQexec(conn,
                           "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                           "AND pid <> pg_backend_pid()");
    if (PQresultStatus(res) == PGRES_TUPLES_OK) count = std::stol(PQgetvalue(res, 0, 0));
    else error = PQerrorMessage(conn);
    PQclear(res);
  }
  PQfinish(conn);
  while (!error.empty() && error.back() == '\n') error.pop_back();
  return error.empty() ? error : "cannot reach the database: " + error;
}

}  // namespace

std::string backup_postgres(const std::string& address, const fs::path& target) {
  ToolTarget db;
  if (auto err = split_password(address, db); !err.empty()) return err;
  return write_backup_file(target, [&](const fs::path& partial) {
    return run_tool({"pg_dump", "--format=custom", "--file=" + partial.string(), "--dbname=" + db.conninfo},
                    db.password);
  });
}

std::string restore_postgres(const std::string& address, const fs::path& backup, bool force) {
  ToolTarget db;
  if (auto err = split_password(address, db); !err.empty()) return err;
  std::error_code ec;
  if (!fs::is_regular_file(backup, ec)) return "no backup file at " + backup.string();
  long others = 0;
  if (auto err = count_other_sessions(address, others); !err.empty()) return err;
  if (others > 0 && !force)
    return std::to_string(others) +
           " other connection(s) use the database: stop every instance first (systemctl stop 'game-service@*'), "
           "or give --force";
  // pg_restore --list reads the archive's table of contents only: a file that is no pg_dump archive is
  // refused before the database is touched.
  if (auto err = run_tool({"pg_restore", "--list", "--file=/dev/null", backup.string()}, {}); !err.empty())
    return backup.string() + " is not a backup of game-service backup: " + err;
  return run_tool({"pg_restore", "--clean", "--if-exists", "--single-transaction", "--exit-on-error", "--no-owner",
                   "--no-privileges", "--dbname=" + db.conninfo, backup.string()},
                  db.password);
}

}  // namespace game_service
