// The prize wheel on the reference service: spins spent one at a time, draws weighted by rarity, and
// pending cash that two simultaneous collections credit only once.
#include <atomic>
#include <thread>

#include "service_fixture.h"
#include "stores/wheel_store.h"

namespace game_service::test {
namespace {

TEST(WheelDraw, EachPrizeTakesItsShareOfTheTickets) {
  // The last figures, 1, 4 and 5, act as weights totalling 10 tickets. Tickets are taken in prize
  // order, so ticket 0 lands on a, tickets 1–4 on b and tickets 5–9 on c.
  std::vector<WheelPrize> prizes = {{1, "a", "CASH", 1, "", 1}, {2, "b", "ITEM", 0, "", 4}, {3, "c", "ITEM", 0, "", 5}};
  std::vector<int> hits(3);
  for (std::uint64_t ticket = 0; ticket < 10; ++ticket)
    ++hits[draw_prize(prizes, [&](std::uint64_t total) {
      EXPECT_EQ(total, 10u);
      return ticket;
    })];
  EXPECT_EQ(hits, (std::vector<int>{1, 4, 5}));
}

class WheelTest : public ServiceTest {
 protected:
  // Runs on a single engine through TEST_F, in demo mode, with every new account starting at two
  // spins.
  void adjust(Settings& s) override {
    s.demo_mode = true;
    s.starting_spins_setting = 2;
  }

  void SetUp() override {
    ServiceTest::SetUp();
    add_user("alice", "alice-pass");
    token_ = login("alice", "alice-pass");
    ASSERT_FALSE(token_.empty());
  }

  httplib::Result post(const std::string& path) {
    return client().Post(path, bearer(token_), "{}", "application/json");
  }

  // Writes a pending CASH win for alice straight into wheel_wins, without any spin, so the amount
  // to be collected is known exactly.
  void give_pending_cash(std::int64_t amount) {
    auto c = service_->db().lease();
    auto q = c->prepare(
        "INSERT INTO wheel_wins (user_id, prize_id, prize_name, type, cash, created_at) "
        "SELECT id, 1, '100 Cash', 'CASH', ?1, '2026-01-01T00:00:00.000Z' FROM users WHERE name = 'alice'");
    q.bind(1, amount);
    q.run();
  }

  // Sums the cash of all accounts, and returns -1 only when the query yields no row.
  std::int64_t account_cash() {
    auto c = service_->db().lease();
    auto q = c->prepare("SELECT COALESCE(SUM(cash), 0) FROM account_cash");
    return q.step() ? q.integer(0) : -1;
  }

  std::string token_;
};

TEST_F(WheelTest, SpinsAreSpentAndANoSpinLeftIsRefused) {
  EXPECT_EQ(body_of(client().Get("/api/wheel/spins", bearer(token_)))["data"]["spins"], 2);
  auto details = body_of(client().Get("/api/wheel/details", bearer(token_)))["data"];
  for (int i = 0; i < 2; ++i) {
    auto res = post("/api/wheel/spin");
    ASSERT_EQ(res->status, 200) << res->body;
    const auto prize = body_of(res)["prize"];
    bool on_wheel = false;
    // A prize counts as on the wheel when its id matches any prize listed by /api/wheel/details.
    for (const auto& p : details["prizes"]) on_wheel = on_wheel || p["id"] == prize["id"];
    EXPECT_TRUE(on_wheel) << prize.dump();
  }
  auto refused = post("/api/wheel/spin");
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(body_of(refused)["success"], false);
  EXPECT_EQ(body_of(refused)["error"], "Você não tem giros disponíveis");
  // The refused third spin leaves the balance at 0 rather than taking it negative.
  EXPECT_EQ(body_of(client().Get("/api/wheel/spins", bearer(token_)))["data"]["spins"], 0);

  // Both wins are waiting, cash or item.
  auto pending = body_of(client().Get("/api/wheel/pending-items", bearer(token_)))["data"];
  EXPECT_EQ(pending["summary"]["total"], 2);
}

TEST_F(WheelTest, PendingCashIsCollectedOnceUnderTwoConcurrentRequests) {
  give_pending_cash(700);
  give_pending_cash(800);
  EXPECT_EQ(body_of(client().Get("/api/wheel/pending-items", bearer(token_)))["data"]["totalCash"], 1500);

  std::atomic<int> successes{0};
  // Both threads spin on go, so their requests leave as close together as possible. One success
  // and a single credit of 1500 show that the pending rows were taken only once.
  std::atomic<bool> go{false};
  std::vector<std::thread> racers;
  for (int i = 0; i < 2; ++i) {
    racers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      auto res = post("/api/wheel/collect-cash");
      if (res && res->status == 200 && body_of(res)["success"] == true) ++successes;
    });
  }
  go = true;
  for (auto& t : racers) t.join();

  EXPECT_EQ(successes, 1);
  EXPECT_EQ(account_cash(), 1500);
  auto after = body_of(client().Get("/api/wheel/pending-items", bearer(token_)))["data"];
  EXPECT_EQ(after["totalCash"], 0);
  // A later collection finds nothing pending and reports failure without touching the balance.
  auto again = post("/api/wheel/collect-cash");
  EXPECT_EQ(body_of(again)["success"], false);
  EXPECT_EQ(account_cash(), 1500);
}

TEST_F(WheelTest, SpinsBoughtInTheSpinStoreArriveWhenTheOrderCompletes) {
  auto packages = body_of(client().Get("/api/wheel/packages", bearer(token_)))["data"];
  ASSERT_FALSE(packages.empty());
  const auto& pkg = packages[1];  // 5 spins + 1 bonus
  nlohmann::ordered_json body = {{"packageId", pkg["id"]}, {"isSpin", true},
                                 {"paymentMethod", "pix"}, {"coupons", nlohmann::json::array()},
                                 {"cpf", "52998224725"},   {"finalPrice", pkg["price"]},
                                 {"finalCashAmount", 0},   {"baseAmount", 0},
                                 {"bonusAmount", 0},       {"firstName", "Maria"},
                                 {"lastName", "Silva"}};
  auto res = client().Post("/api/donations/create", bearer(token_), body.dump(), "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  {
    // Let the demo gateway's time pass.
    auto c = service_->db().lease();
    // Moves the completion time into the past for the only order in the table, so the next read of
    // that order finds it completed.
    c->exec("UPDATE donation_orders SET completes_at = '2000-01-01T00:00:00.000Z'");
  }
  auto order = body_of(
      client().Get("/api/donations/order/" + std::to_string(body_of(res)["orderId"].get<int>()), bearer(token_)));
  EXPECT_EQ(order["data"]["status"], "completed");
  // The two starting spins plus the package's 5 + 1.
  EXPECT_EQ(body_of(client().Get("/api/wheel/spins", bearer(token_)))["data"]["spins"], 2 + 6);
}

}  // namespace
}  // namespace game_service::test
