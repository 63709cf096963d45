/*
 * Starts one private PostgreSQL 15 server per test process and gives each call a new empty
 * database on it. fresh_postgres_database builds the Cluster on first use under a mutex. Its
 * constructor makes a scratch folder, runs initdb, then starts pg_ctl on a random loopback port,
 * retrying on failure. fresh_database then connects to the postgres database and runs CREATE
 * DATABASE under a new name. The cluster is a function-local static, so at program exit its
 * destructor stops the server and deletes the folder.
 */
#include "support/postgres_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

namespace game_service::test {
namespace {

namespace fs = std::filesystem;

// Fixed location of the server programs; the constructor checks for initdb and pg_ctl here before
// it creates anything.
const fs::path kBin = "/usr/lib/postgresql/15/bin";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class Cluster {
 public:
  Cluster() {
    if (!fs::exists(kBin / "initdb") || !fs::exists(kBin / "pg_ctl"))
      throw std::runtime_error("PostgreSQL 15's server programs are missing (" + kBin.string() +
                               "): run scripts/setup.sh");
    std::random_device rd;
    // The process id plus a random number names the folder, so parallel test processes sharing the
    // scratch folder each get their own.
    dir_ = fs::path(GAME_SERVICE_TEST_SCRATCH) / ("pg-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000));
    // Clears anything left under the same name by an earlier run, since initdb wants an empty data
    // folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw) throw std::runtime_error("running as root and there is no \"postgres\" user to run PostgreSQL as");
      // Prefixed to every later command, the destructor's stop included, so the server's files and
      // process all belong to that one user.
      as_user_ = "runuser -u postgres -- ";
      // That user must pass through the build folder's own folders to reach it (not above: the work tree
      // is left as it was).
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("cannot chown " + dir_.string());
      // Both sides of the prefix test below are made canonical, and the walk stops at the first
      // ancestor whose path no longer starts with the build root.
      const fs::path build_root = fs::weakly_canonical(GAME_SERVICE_TEST_BUILD_ROOT);
      for (fs::path p = fs::weakly_canonical(dir_).parent_path(); p.string().rfind(build_root.string(), 0) == 0;
           p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
    const fs::path data = dir_ / "data";
    // Trust authentication for user tester lets url() connect with no password; output goes to
    // initdb.log inside dir_, which run's error message names.
    run(as_user_ + (kBin / "initdb").string() + " -D " + quoted(data.string()) +
        " -U tester --auth=trust --no-sync -E UTF8 --locale=C.UTF-8 > " + quoted((dir_ / "initdb.log").string()) + " 2>&1");
    // A port below the range the system hands out to outgoing connections; one that another process took
    // meanwhile (parallel test processes each start a cluster) makes the start fail, and another is tried.
    for (int attempt = 1;; ++attempt) {
      // rd() % 12000 gives 0 to 11999, so ports run from 20000 to 31999, drawn anew on each
      // attempt.
      port_ = 20000 + static_cast<int>(rd() % 12000);
      try {
        // -w makes pg_ctl wait until the server accepts connections, so a taken port shows up here
        // as a nonzero status; -k puts the Unix socket in dir_.
        run(as_user_ + (kBin / "pg_ctl").string() + " -D " + quoted(data.string()) + " -l " +
            quoted((dir_ / "server.log").string()) + " -o " +
            quoted("-k " + dir_.string() + " -h 127.0.0.1 -p " + std::to_string(port_) +
                   " -c fsync=off -c max_connections=300") +
            " -w start > /dev/null");
        break;
      } catch (const std::runtime_error&) {
        // The fifth failure is rethrown as is; its message points at dir_, where server.log holds
        // the cause.
        if (attempt == 5) throw;
      }
    }
    started_ = true;
  }

  // Immediate mode does not wait for clients; the stop's status and remove_all's error are both
  // ignored, so teardown at exit never throws.
  ~Cluster() {
    if (started_)
      std::system((as_user_ + (kBin / "pg_ctl").string() + " -D " + quoted((dir_ / "data").string()) +
                   " -m immediate stop > /dev/null 2>&1")
                      .c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string fresh_database() {
    // count_ starts at 0, so databases are t1, t2 and so on, names that need no quoting in the
    // SQL.
    const std::string name = "t" + std::to_string(++count_);
    const std::string admin = url("postgres");
    PGconn* conn = PQconnectdb(admin.c_str());
    // Closes the connection on every path, the throws below included.
    std::unique_ptr<PGconn, decltype(&PQfinish)> guard(conn, &PQfinish);
    if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(std::string("test cluster: ") + PQerrorMessage(conn));
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error(std::string("test cluster: ") + PQerrorMessage(conn));
    return url(name);
  }

 private:
  std::string url(const std::string& db) const {
    return "postgres://tester@127.0.0.1:" + std::to_string(port_) + "/" + db;
  }
  void run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("test cluster: failed: " + command + " (logs in " + dir_.string() + ")");
  }

  fs::path dir_;
  int port_ = 0;
  std::string as_user_;
  bool started_ = false;
  std::atomic<int> count_{0};
};

}  // namespace

// The mutex covers both building the cluster and each CREATE DATABASE; if the constructor throws,
// cluster stays null and the next call tries again.
std::string fresh_postgres_database() {
  static std::mutex mutex;
  static std::unique_ptr<Cluster> cluster;
  std::lock_guard lock(mutex);
  if (!cluster) cluster = std::make_unique<Cluster>();
  return cluster->fresh_database();
}

}  // namespace game_service::test
