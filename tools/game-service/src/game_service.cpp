#include "game_service.h"

#include <iostream>

#include "http/access_log.h"
#include "http/client_address.h"
#include "http/cors.h"
#include "storage/data_folder.h"
#include "stores/demo_catalogue.h"
#include "routes/route_context.h"
#include "http/server_limits.h"

namespace game_service {

namespace {
constexpr size_t kServerThreads = 128;
}  // namespace

GameService::GameService(Settings settings) : settings_(std::move(settings)) {
  db_ = open_service_database(settings_, std::cerr);
  // Only a SQLite file can be restored under a running service; PostgreSQL keeps its own locks.
  if (settings_.database.empty()) serving_ = std::make_unique<ServingLock>(settings_.effective_db_path());
  if (settings_.demo_catalogue() && seed_demo_catalogue(*db_))
    std::cerr << "game-service: the store was empty: the demo catalogue was put in (--demo-catalogue)\n";
  std::filesystem::create_directories(settings_.effective_files_dir());
  accounts_ = std::make_unique<AccountStore>(*db_, settings_.token_ttl_hours);
  manifests_ = std::make_unique<ManifestStore>(*db_);
  throttle_ = std::make_unique<SignInThrottle>(*db_);
  hashing_ = std::make_unique<HashingPool>(static_cast<size_t>(settings_.hash_workers),
                                           static_cast<size_t>(settings_.hash_queue));

  // A launcher fetches a batch of up to 100 files at once, each on a connection of its own, and keeps
  // finished connections open for reuse. Every open connection holds one of the server's threads (an
  // idle one until the keep-alive timeout, 5 s), so with fewer threads than connections the other
  // requests wait 5 s at a time: a fresh install of a few hundred small files would take minutes.
  server_.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  install_cors(server_, settings_.allowed_origins);
  apply_server_limits(server_);
  if (settings_.access_log)
    install_access_log(server_, [proxies = settings_.trusted_proxies](const httplib::Request& req) {
      return client_address(req, proxies);
    });
  server_.set_payload_max_length(1u << 20);
  server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    reply_to_failure(req, res, ep);
  });
  if (settings_.files_rate > 0) files_rate_ = std::make_unique<TotalRate>(settings_.files_rate);
  routes_ = std::make_unique<RouteContext>(RouteContext{server_, settings_, *db_, *accounts_, *manifests_, {},
                                                                hashing_.get(), throttle_.get(), files_rate_.get()});
  register_all_routes(*routes_);
}

GameService::~GameService() { stop(); }

int GameService::bind() {
  int port = settings_.port == 0 ? server_.bind_to_any_port(settings_.bind)
                                 : (server_.bind_to_port(settings_.bind, settings_.port) ? settings_.port : -1);
  if (port > 0) widen_listen_queue();
  return port;
}

bool GameService::run() { return server_.listen_after_bind(); }

void GameService::on_file_served(ServedObserver observer) { routes_->file_served = std::move(observer); }

void GameService::stop() {
  if (server_.is_running()) server_.stop();
}

}  // namespace game_service
