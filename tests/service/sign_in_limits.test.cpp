// Sign-ins under load and under guessing: password hashing admitted a few at a time (503 past the
// queue), hashes renewed when the parameters change, failed tries throttled per account and address.
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "service_fixture.h"
#include "stores/sign_in_throttle.h"

namespace game_service::test {
namespace {

class SignInLimitsTest : public ServiceTest {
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

TEST_F(SignInLimitsTest, PastTheQueueTheServiceAnswersBusyAndRecovers) {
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

TEST_F(HashingLoadTest, NeverMoreHashesAtOnceThanWorkersAndOldHashesAreRenewed) {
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

TEST_F(ThrottleTest, AccountWaitsAfterFailedTriesAndASuccessStartsOver) {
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

TEST_F(ThrottleTest, AnAddressGuessingManyNamesWaitsToo) {
  use(1000, 4);
  for (const char* name : {"alice", "bob", "carol", "dave"}) EXPECT_EQ(sign_in(name, "guess")->status, 401) << name;
  EXPECT_EQ(sign_in("erin", "guess")->status, 429);
  // A success does not clear an address (the guesser may own an account); time does.
  EXPECT_EQ(sign_in("bob", "bob-pass")->status, 429);
  pass(std::chrono::minutes(15));
  EXPECT_EQ(sign_in("bob", "bob-pass")->status, 200);
}

TEST(SignInThrottle, WaitsGrowToTheCeilingAndAreForgotten) {
  ThrottlePolicy p;
  p.account_free_tries = 2;
  p.first_wait = std::chrono::seconds(10);
  p.max_wait = std::chrono::seconds(60);
  p.forget_after = std::chrono::minutes(15);
  SignInThrottle t(p);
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

TEST(SignInThrottle, MadeUpNamesCannotGrowItWithoutBound) {
  ThrottlePolicy p;
  p.max_entries = 1000;
  SignInThrottle t(p);
  for (int i = 0; i < 20000; ++i) t.failed("name" + std::to_string(i), "203.0.113.7");
  // The newest names are still counted; the address keeps its count throughout.
  t.failed("name19999", "203.0.113.7");
  for (int i = 0; i < 5; ++i) t.failed("name19999", "198.51.100.1");
  EXPECT_GT(t.wait_for("name19999", "192.0.2.1").count(), 0);
  EXPECT_GT(t.wait_for("someone", "203.0.113.7").count(), 0);
}

}  // namespace
}  // namespace game_service::test
