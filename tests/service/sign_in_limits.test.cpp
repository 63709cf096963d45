// Sign-ins under load and under guessing: password hashing admitted a few at a time (503 past the
// queue), hashes renewed when the parameters change, failed tries throttled per account and address.
#include <atomic>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "service_fixture.h"
#include "storage/data_folder.h"
#include "stores/sign_in_throttle.h"

namespace game_service::test {
namespace {

class SignInLimitsTest : public EngineTest {
 protected:
  void adjust(Settings& s) override {
    s.hash_workers = 2;
    s.hash_queue = 2;
  }

  httplib::Result sign_in(const std::string& name, const std::string& password) {
    return client().Post("/auth/login", {{"x-frontend-host", kPanel}},
                         nlohmann::json{{"name", name}, {"passwd", password}}.dump(), "application/json");
  }

  std::string stored_hash(const std::string& name) { return service_->accounts().find_user_by_name(name)->password_hash; }
};

TEST_P(SignInLimitsTest, PastTheQueueTheServiceAnswersBusyAndRecovers) {
  add_user("alice", "alice-pass");
  HashingPool& pool = service_->hashing();
  // Two hashes running and two waiting: the pool is full.
  std::latch release(1);
  std::vector<std::thread> holders;
  for (int i = 0; i < 4; ++i) holders.emplace_back([&] { pool.run([&] { release.wait(); return 0; }); });
  for (int i = 0; i < 500 && pool.waiting() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(pool.waiting(), 2u);

  auto busy = sign_in("alice", "alice-pass");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(body_of(busy)["error"],
            "O servidor está ocupado com muitos acessos ao mesmo tempo. Tente novamente em alguns segundos.");
  EXPECT_EQ(busy->get_header_value("Retry-After"), "2");

  release.count_down();
  for (auto& t : holders) t.join();
  EXPECT_EQ(sign_in("alice", "alice-pass")->status, 200);
  EXPECT_EQ(pool.peak_running(), 2u);
}

class HashingLoadTest : public SignInLimitsTest {
 protected:
  void adjust(Settings& s) override {
    s.hash_workers = 2;
    s.hash_queue = 64;
    s.password_cost = PasswordCost::Interactive;
  }
};

TEST_P(HashingLoadTest, NeverMoreHashesAtOnceThanWorkersAndOldHashesAreRenewed) {
  // Hashed at the real cost, so that simultaneous sign-ins overlap.
  auto hash = hash_password("storm-pass", PasswordCost::Interactive);
  ASSERT_TRUE(hash);
  ASSERT_TRUE(service_->accounts().create_user("storm", "", *hash, false));
  constexpr int kSignIns = 8;
  std::vector<int> statuses(kSignIns);
  std::vector<std::thread> threads;
  std::latch start(kSignIns);
  for (int i = 0; i < kSignIns; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Waiting in the queue is slow on a busy machine: the client waits as long as it takes.
      auto c = client();
      c.set_read_timeout(std::chrono::seconds(120));
      auto res = c.Post("/auth/login", {{"x-frontend-host", kPanel}},
                        nlohmann::json{{"name", "storm"}, {"passwd", "storm-pass"}}.dump(), "application/json");
      statuses[static_cast<size_t>(i)] = res ? res->status : -1;
    });
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
  EXPECT_EQ(service_->hashing().peak_running(), 2u);

  // A hash made under older (here: cheaper) parameters still signs in, and is renewed on the way.
  add_user("old", "old-pass");
  const std::string before = stored_hash("old");
  EXPECT_TRUE(needs_rehash(before, PasswordCost::Interactive));
  EXPECT_EQ(sign_in("old", "old-pass")->status, 200);
  const std::string after = stored_hash("old");
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("m=19456,t=2"), std::string::npos) << after;
  EXPECT_EQ(sign_in("old", "old-pass")->status, 200);
  EXPECT_EQ(sign_in("old", "wrong")->status, 401);
}

// The throttle's clock is the test's: waits pass when the test says so.
class ThrottleTest : public SignInLimitsTest {
 protected:
  void SetUp() override {
    SignInLimitsTest::SetUp();
    add_user("alice", "alice-pass");
    add_user("bob", "bob-pass");
    service_->sign_in_throttle().set_clock([this] { return now_.load(); });
  }

  void use(int account_tries, int address_tries) {
    ThrottlePolicy p;
    p.account_free_tries = account_tries;
    p.address_free_tries = address_tries;
    p.first_wait = std::chrono::seconds(2);
    service_->sign_in_throttle().set_policy(p);
  }

  void pass(std::chrono::milliseconds time) { now_ = now_.load() + time; }

  std::atomic<SignInThrottle::Clock::time_point> now_{SignInThrottle::Clock::now()};
};

TEST_P(ThrottleTest, AccountWaitsAfterFailedTriesAndASuccessStartsOver) {
  use(3, 1000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sign_in("alice", "guess")->status, 401);
  // Even the right password waits now, and the name's case does not dodge it.
  auto held = sign_in("ALICE", "alice-pass");
  ASSERT_EQ(held->status, 429);
  EXPECT_EQ(body_of(held)["error"], "Muitas tentativas de login sem sucesso. Aguarde 2 segundos e tente novamente.");
  EXPECT_EQ(held->get_header_value("Retry-After"), "2");
  EXPECT_EQ(sign_in("bob", "bob-pass")->status, 200);  // other accounts are not held

  pass(std::chrono::milliseconds(2000));
  EXPECT_EQ(sign_in("alice", "guess")->status, 401);
  // The wait doubled with that failure.
  pass(std::chrono::milliseconds(3999));
  EXPECT_EQ(sign_in("alice", "alice-pass")->status, 429);
  pass(std::chrono::milliseconds(1));
  EXPECT_EQ(sign_in("alice", "alice-pass")->status, 200);
  // Counting starts over after the success.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(sign_in("alice", "guess")->status, 401);
  EXPECT_EQ(sign_in("alice", "alice-pass")->status, 200);
}

TEST_P(ThrottleTest, AnAddressGuessingManyNamesWaitsToo) {
  use(1000, 4);
  for (const char* name : {"alice", "bob", "carol", "dave"}) EXPECT_EQ(sign_in(name, "guess")->status, 401) << name;
  EXPECT_EQ(sign_in("erin", "guess")->status, 429);
  // A success does not clear an address (the guesser may own an account); time does.
  EXPECT_EQ(sign_in("bob", "bob-pass")->status, 429);
  pass(std::chrono::minutes(15));
  EXPECT_EQ(sign_in("bob", "bob-pass")->status, 200);
}

// The throttle by itself, on the service's database.
using ThrottleUnitTest = SignInLimitsTest;

TEST_P(ThrottleUnitTest, WaitsGrowToTheCeilingAndAreForgotten) {
  ThrottlePolicy p;
  p.account_free_tries = 2;
  p.first_wait = std::chrono::seconds(10);
  p.max_wait = std::chrono::seconds(60);
  p.forget_after = std::chrono::minutes(15);
  SignInThrottle t(service_->db(), p);
  auto now = SignInThrottle::Clock::now();
  t.set_clock([&] { return now; });
  auto wait = [&] { return std::chrono::duration_cast<std::chrono::seconds>(t.wait_for("a", "x")).count(); };
  t.failed("a", "x");
  EXPECT_EQ(wait(), 0);
  for (long long expected : {10, 20, 40, 60, 60}) {  // doubling up to the ceiling
    t.failed("a", "x");
    EXPECT_EQ(wait(), expected);
  }
  now += std::chrono::minutes(15);
  EXPECT_EQ(wait(), 0);
  t.failed("a", "x");
  EXPECT_EQ(wait(), 0);  // the old count was forgotten: this is the first failure again
}

TEST_P(ThrottleUnitTest, MadeUpNamesAreDeletedOnceForgotten) {
  SignInThrottle t(service_->db());
  auto now = SignInThrottle::Clock::now();
  t.set_clock([&] { return now; });
  for (int i = 0; i < 200; ++i) t.failed("name" + std::to_string(i), "203.0.113.7");
  auto rows = [&] {
    auto q = service_->db().lease()->prepare("SELECT COUNT(*) FROM sign_in_failures");
    return q.step() ? q.integer(0) : -1;
  };
  EXPECT_EQ(rows(), 201);
  now += std::chrono::minutes(15);
  t.failed("late", "198.51.100.1");
  EXPECT_EQ(rows(), 2);  // only the newest failure's account and address are left
}

// Two instances on one PostgreSQL database: failures counted at the same moment on both all count, and
// a success on one clears the account on the other.
TEST(SharedSignInThrottle, TwoInstancesShareTheCounts) {
  Settings settings = default_settings();
  settings.database = fresh_postgres_database();
  std::ostringstream warnings;
  auto db_a = open_service_database(settings, warnings);
  auto db_b = open_service_database(settings, warnings);
  ThrottlePolicy p;
  p.account_free_tries = 40;
  p.address_free_tries = 1000;
  p.first_wait = std::chrono::seconds(3);
  SignInThrottle a(*db_a, p), b(*db_b, p);
  const auto now = SignInThrottle::Clock::now();
  a.set_clock([=] { return now; });
  b.set_clock([=] { return now; });

  // 40 failures, half on each instance, all at once: one lost would leave the account a free try.
  std::latch start(4);
  std::vector<std::thread> guessers;
  for (int i = 0; i < 4; ++i)
    guessers.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int k = 0; k < 10; ++k) (i % 2 ? a : b).failed(i < 2 ? "alice" : "ALICE", "203.0.113.7");
    });
  for (auto& g : guessers) g.join();
  EXPECT_EQ(a.wait_for("alice", "192.0.2.1"), std::chrono::seconds(3));
  EXPECT_EQ(b.wait_for("Alice", "192.0.2.1"), std::chrono::seconds(3));

  a.succeeded("alice");
  EXPECT_EQ(b.wait_for("alice", "192.0.2.1").count(), 0);
}

ON_BOTH_ENGINES(SignInLimitsTest);
ON_BOTH_ENGINES(HashingLoadTest);
ON_BOTH_ENGINES(ThrottleTest);
ON_BOTH_ENGINES(ThrottleUnitTest);

}  // namespace
}  // namespace game_service::test
