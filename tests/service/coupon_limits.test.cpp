// Coupon use limits at checkout: in total and per player; an order given up frees its use.
#include "service_fixture.h"

namespace game_service::test {
namespace {

class CouponLimitsTest : public ServiceTest {
 protected:
  // A real operator's store: Pix set up, orders stay pending until paid.
  void adjust(Settings& s) override {
    s.pix_key = "chave@example.test";
    s.pix_receiver = "LOJA";
    s.pix_city = "SAO PAULO";
  }

  void SetUp() override {
    ServiceTest::SetUp();
    add_user("alice", "alice-pass");
    add_user("bob", "bob-pass");
    alice_ = login("alice", "alice-pass");
    bob_ = login("bob", "bob-pass");
    // BEMVINDO10 (+10 % cash) once per player; DESCONTO10 (-10 %) twice in all.
    auto c = service_->db().lease();
    c->exec("UPDATE coupons SET max_uses_per_player = 1 WHERE name = 'BEMVINDO10'");
    c->exec("UPDATE coupons SET max_uses = 2 WHERE name = 'DESCONTO10'");
  }

  // Package 1 (1000 cash, R$ 19.99) with one of the two coupons, figures as the checkout computes them.
  httplib::Result buy(const std::string& token, const std::string& coupon) {
    const bool bonus = coupon == "BEMVINDO10";
    nlohmann::json body = {{"packageId", 1},
                           {"isSpin", false},
                           {"paymentMethod", "pix"},
                           {"coupons", {coupon}},
                           {"cpf", "52998224725"},
                           {"finalPrice", bonus ? 1999 : 1800},
                           {"finalCashAmount", bonus ? 1100 : 1000},
                           {"baseAmount", 1000},
                           {"bonusAmount", bonus ? 100 : 0},
                           {"firstName", "Maria"},
                           {"lastName", "Silva"}};
    return client().Post("/api/donations/create", bearer(token), body.dump(), "application/json");
  }

  std::string alice_, bob_;
};

TEST_F(CouponLimitsTest, PerPlayerAndTotalLimitsAndAGivenUpOrderFreesItsUse) {
  ASSERT_EQ(buy(alice_, "BEMVINDO10")->status, 200);
  auto again = buy(alice_, "BEMVINDO10");
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(body_of(again)["error"], "Você já usou este cupom o número máximo de vezes: BEMVINDO10");
  EXPECT_EQ(buy(bob_, "BEMVINDO10")->status, 200);

  ASSERT_EQ(buy(alice_, "DESCONTO10")->status, 200);
  auto second = buy(bob_, "DESCONTO10");
  ASSERT_EQ(second->status, 200);
  auto third = buy(bob_, "DESCONTO10");
  EXPECT_EQ(third->status, 400);
  EXPECT_EQ(body_of(third)["error"], "Este cupom atingiu o limite de usos: DESCONTO10");

  {
    auto c = service_->db().lease();
    auto q = c->prepare("UPDATE donation_orders SET status = 'cancelled' WHERE id = ?1");
    q.bind(1, body_of(second)["orderId"].get<std::int64_t>()).run();
  }
  EXPECT_EQ(buy(bob_, "DESCONTO10")->status, 200);
}

}  // namespace
}  // namespace game_service::test
