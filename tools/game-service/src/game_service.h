#pragma once
// The service as one object: database with its migrations, stores, routes and the HTTP server.
#include <httplib.h>

#include <memory>

#include "stores/account_store.h"
#include "storage/data_folder.h"
#include "http/file_sender.h"
#include "auth/hashing_pool.h"
#include "stores/manifest_store.h"
#include "settings.h"
#include "stores/sign_in_throttle.h"
#include "storage/database.h"
#include "http/total_rate.h"

namespace game_service {

struct RouteContext;

class GameService {
 public:
  // Opens (creating if needed) the data folder and the database; throws DbError or filesystem errors.
  explicit GameService(Settings settings);
  ~GameService();

  // Binds the listening socket; returns the port (useful with port 0), or -1.
  int bind();
  // Serves until stop(); returns false when serving failed.
  bool run();
  void stop();
  bool is_running() const { return server_.is_running(); }
  // Called, from the server's threads, after each game file answer under /files/; set before run().
  void on_file_served(ServedObserver observer);

  const Settings& settings() const { return settings_; }
  Database& db() { return *db_; }
  AccountStore& accounts() { return *accounts_; }
  ManifestStore& manifests() { return *manifests_; }
  HashingPool& hashing() { return *hashing_; }
  SignInThrottle& sign_in_throttle() { return *throttle_; }

 private:
  Settings settings_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<ServingLock> serving_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<ManifestStore> manifests_;
  std::unique_ptr<HashingPool> hashing_;
  std::unique_ptr<SignInThrottle> throttle_;
  std::unique_ptr<TotalRate> files_rate_;
  httplib::Server server_;
  std::unique_ptr<RouteContext> routes_;
};

}  // namespace game_service
