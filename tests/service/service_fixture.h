// Runs the real game service in-process on a free loopback port, with a data folder of its own, and
// talks to it over HTTP.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "auth/credentials.h"
#include "game_service.h"
#include "support/postgres_cluster.h"

namespace game_service::test {

inline std::filesystem::path fresh_temp_dir(const std::string& prefix) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  // As private as the service makes its own data folder, which it would otherwise warn about.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return dir;
}

class ServiceTest : public ::testing::Test {
 protected:
  static constexpr const char* kPanel = "painel.test.local";

  // The store suites run on both engines (EngineTest below); the others on the SQLite default.
  virtual Engine engine() const { return Engine::Sqlite; }
  // Tests may change the settings before the service starts.
  virtual void adjust(Settings&) {}
  // Tests may attach observers before the service serves.
  virtual void before_run(GameService&) {}

  void SetUp() override {
    dir_ = fresh_temp_dir("game-service-test-");
    settings_ = default_settings();
    settings_.port = 0;
    settings_.data_dir = dir_;
    settings_.frontend_host = kPanel;
    settings_.password_cost = PasswordCost::Minimum;
    // The store's tests sell the demo catalogue, in real payment mode too.
    settings_.demo_catalogue_setting = true;
    if (engine() == Engine::Postgres) settings_.database = fresh_postgres_database();
    adjust(settings_);
    service_ = std::make_unique<GameService>(settings_);
    before_run(*service_);
    port_ = service_->bind();
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { service_->run(); });
    for (int i = 0; i < 500 && !service_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(service_->is_running());
  }

  void TearDown() override {
    if (service_) service_->stop();
    if (thread_.joinable()) thread_.join();
    service_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_keep_alive(false);
    return c;
  }

  void add_user(const std::string& name, const std::string& password, bool is_operator = false) {
    auto hash = hash_password(password, PasswordCost::Minimum);
    ASSERT_TRUE(hash);
    ASSERT_TRUE(service_->accounts().create_user(name, name + "@example.test", *hash, is_operator));
  }

  // Signs in as the launcher does and gives the token (empty on failure).
  std::string login(const std::string& name, const std::string& password,
                    const std::string& user_agent = "Test (X11; Linux x86_64)") {
    auto res = client().Post("/auth/login", {{"x-frontend-host", kPanel}, {"User-Agent", user_agent}},
                             nlohmann::json{{"name", name}, {"passwd", password}}.dump(), "application/json");
    if (!res || res->status != 200) return {};
    return nlohmann::json::parse(res->body).value("token", "");
  }

  static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  static nlohmann::json body_of(const httplib::Result& res) {
    return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
  }

  std::filesystem::path dir_;
  Settings settings_;
  std::unique_ptr<GameService> service_;
  std::thread thread_;
  int port_ = 0;
};

// A suite of service tests run once on each engine: derive the fixture from EngineTest, write TEST_P, and
// instantiate it with ON_BOTH_ENGINES(Fixture).
class EngineTest : public ServiceTest, public ::testing::WithParamInterface<Engine> {
 protected:
  Engine engine() const override { return GetParam(); }
};

inline std::string engine_name(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Postgres ? "postgres" : "sqlite";
}

#define ON_BOTH_ENGINES(Fixture)                                                                             \
  INSTANTIATE_TEST_SUITE_P(Engines, Fixture, ::testing::Values(Engine::Sqlite, Engine::Postgres),          \
                           ::game_service::test::engine_name)

}  // namespace game_service::test
