// Donation checkout on the reference service: the service prices every order itself, refuses a tampered
// price and coupons outside their window, and completes demo orders after the configured delay.
#include <thread>

#include "service_fixture.h"
#include "payments/store_pricing.h"

namespace game_service::test {
namespace {

CouponRule rule(const char* type, std::int64_t bonus, std::int64_t discount) {
  CouponRule c;
  c.name = type;
  c.type = type;
  c.bonus = bonus;
  c.discount = discount;
  return c;
}

TEST(StorePricing, CouponsApplyInOrderAndRoundDown) {
  const CouponRule bonus10 = rule("bonus", 1000, 0);
  const CouponRule off10 = rule("discount", 0, 1000);
  EXPECT_EQ(price_cash_order(1999, 1000, 0, {}).price, 1999);
  // Here the second argument acts as the base cash and the third as a bonus already given. A 10 %
  // bonus coupon adds 100 (10 % of 1000) to the 100, so bonus is 200 and total_cash is 1000 + 200
  // = 1200.
  auto with_bonus = price_cash_order(5000, 1000, 100, {bonus10});
  EXPECT_EQ(with_bonus.bonus, 200);
  EXPECT_EQ(with_bonus.total_cash, 1200);
  // Discounts compound in order: the second 10 % comes off the already reduced price, 10000 → 9000
  // → 8100, not 10000 − 2000 = 8000.
  EXPECT_EQ(price_cash_order(10000, 0, 0, {off10, off10}).price, 8100);
  const CouponRule odd = rule("discount", 0, 1550);
  EXPECT_EQ(price_cash_order(999, 0, 0, {odd}).price, 845);  // 999 - floor(154.845)
}

TEST(StorePricing, CouponWindowStatusAndPackage) {
  CouponRule c = rule("bonus", 1000, 0);
  c.init_date = "2026-01-01T00:00:00.000Z";
  c.end_date = "2026-02-01T00:00:00.000Z";
  c.package_id = 4;
  // A moment inside the window, on the coupon's own package, yields no problem text. The next two
  // checks step one millisecond outside each edge of the window.
  EXPECT_EQ(coupon_problem(c, "2026-01-15T00:00:00.000Z", 4), "");
  EXPECT_EQ(coupon_problem(c, "2025-12-31T23:59:59.999Z", 4), "Este cupom ainda não está válido");
  EXPECT_EQ(coupon_problem(c, "2026-02-01T00:00:00.001Z", 4), "Este cupom já expirou");
  EXPECT_EQ(coupon_problem(c, "2026-01-15T00:00:00.000Z", 3), "Este cupom não é válido para este pacote");
  // Deactivation is checked with an in-window date and the right package, so inactivity is the
  // only problem left to report.
  c.active = false;
  EXPECT_EQ(coupon_problem(c, "2026-01-15T00:00:00.000Z", 4), "Este cupom está inativo");
}

TEST(StorePricing, CpfAndPixText) {
  EXPECT_TRUE(is_valid_cpf("52998224725"));
  EXPECT_TRUE(is_valid_cpf("10000000108"));  // a remainder of 10 gives check digit 0
  EXPECT_FALSE(is_valid_cpf("11111111111"));
  EXPECT_FALSE(is_valid_cpf("52998224724"));
  EXPECT_FALSE(is_valid_cpf("529.982.247-25"));
  EXPECT_EQ(crc16_ccitt("123456789"), 0x29B1);
  // reais_text turns centavos into a string with two decimals, zero-padding small amounts: 5
  // becomes 0.05.
  EXPECT_EQ(reais_text(1999), "19.99");
  EXPECT_EQ(reais_text(5), "0.05");
  const std::string pix = pix_payload("chave@example.test", "LOJA", "SAO PAULO", 1999, "PEDIDO7");
  // rfind from position 0 only tests the prefix, so the payload must begin with "000201".
  EXPECT_EQ(pix.rfind("000201", 0), 0u);
  EXPECT_NE(pix.find("5405"
                     "19.99"),
            std::string::npos);
  // The last four characters are the checksum: the CRC of everything before them, printed as four
  // uppercase hex digits. The 8-byte buffer holds those digits and the terminator.
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", crc16_ccitt(pix.substr(0, pix.size() - 4)));
  EXPECT_EQ(pix.substr(pix.size() - 4), crc);
}

// Demo mode with a one-second payment delay, so a pending order turns completed within the test's
// own sleep.
class StoreTest : public EngineTest {
 protected:
  void adjust(Settings& s) override {
    s.demo_mode = true;
    s.demo_payment_seconds = 1;
  }

  // Every test in this fixture acts as a signed-in alice, and the assertion fails the test when
  // login gives back no token.
  void SetUp() override {
    ServiceTest::SetUp();
    add_user("alice", "alice-pass");
    token_ = login("alice", "alice-pass");
    ASSERT_FALSE(token_.empty());
  }

  // The purchase of seed package 1 (1000 cash, R$ 19.99) as the checkout page sends it.
  static nlohmann::ordered_json purchase(nlohmann::ordered_json changes = nlohmann::ordered_json::object()) {
    nlohmann::ordered_json body = {
        {"packageId", 1},       {"isSpin", false},      {"paymentMethod", "pix"},  {"coupons", nlohmann::json::array()},
        {"cpf", "52998224725"}, {"finalPrice", 1999},   {"finalCashAmount", 1000}, {"baseAmount", 1000},
        {"bonusAmount", 0},     {"firstName", "Maria"}, {"lastName", "Silva"}};
    // Each change overwrites its key in place, so the body keeps the checkout page's field order;
    // a key not already present is appended at the end.
    for (auto& [k, v] : changes.items()) body[k] = v;
    return body;
  }

  httplib::Result create(const nlohmann::ordered_json& body) {
    return client().Post("/api/donations/create", bearer(token_), body.dump(), "application/json");
  }

  std::string token_;
};

TEST_P(StoreTest, OrderPricedByTheServiceCompletesAfterTheDemoDelay) {
  // BEMVINDO10: +10 % of the base cash as bonus.
  auto res = create(purchase({{"coupons", {"bemvindo10"}}, {"finalCashAmount", 1100}, {"bonusAmount", 100}}));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const auto id = body_of(res)["orderId"].get<std::int64_t>();

  auto order = body_of(client().Get("/api/donations/order/" + std::to_string(id), bearer(token_)))["data"];
  // The coupon was sent in lowercase and comes back named BEMVINDO10. The price stays at 1999
  // because this coupon adds cash, 10 % of the 1000 base = 100, rather than lowering the price.
  EXPECT_EQ(order["status"], "pending");
  EXPECT_EQ(order["finalPrice"], 1999);
  EXPECT_EQ(order["bonusAmount"], 100);
  EXPECT_EQ(order["coupon"]["name"], "BEMVINDO10");
  EXPECT_TRUE(order["secondCoupon"].is_null());
  const std::string pix = order["qrCodeText"];
  EXPECT_EQ(pix.rfind("000201", 0), 0u);
  // qrCode carries the same Pix text as qrCodeText.
  EXPECT_EQ(order["qrCode"], pix);

  // 1100 ms is the one-second demo delay set in adjust plus a 100 ms margin.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  order = body_of(client().Get("/api/donations/order/" + std::to_string(id), bearer(token_)))["data"];
  EXPECT_EQ(order["status"], "completed");

  auto list = body_of(client().Get("/api/donations/orders?page=1&limit=10", bearer(token_)));
  EXPECT_EQ(list["success"], true);
  EXPECT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["pagination"]["totalPages"], 1);

  // Nobody else sees it.
  add_user("bob", "bob-pass");
  auto other = client().Get("/api/donations/order/" + std::to_string(id), bearer(login("bob", "bob-pass")));
  // bob's token is answered 404 for alice's order id, so another player's order does not show up
  // at all.
  EXPECT_EQ(other->status, 404);
}

TEST_P(StoreTest, TamperedFiguresAreRefused) {
  struct Case {
    const char* what;
    nlohmann::ordered_json changes;
  };
  // Each case alters one set of figures in the honest purchase. Every case must get a 400, success
  // false and a non-empty message.
  const Case cases[] = {
      {"a lower price", {{"finalPrice", 1}}},
      {"a discount the coupons do not give", {{"coupons", {"DESCONTO10"}}, {"finalPrice", 1599}}},
      {"more cash than the package has", {{"finalCashAmount", 5000}, {"baseAmount", 5000}}},
      {"a spin package at the wrong price",
       {{"isSpin", true}, {"finalPrice", 1}, {"finalCashAmount", 0}, {"baseAmount", 0}}},
  };
  for (const auto& c : cases) {
    auto res = create(purchase(c.changes));
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 400) << c.what;
    EXPECT_EQ(body_of(res)["success"], false) << c.what;
    EXPECT_FALSE(body_of(res)["message"].get<std::string>().empty()) << c.what;
  }
  // The honest figures for DESCONTO10 go through: 1999 - floor(199.9) = 1800.
  auto ok = create(purchase({{"coupons", {"DESCONTO10"}}, {"finalPrice", 1800}}));
  EXPECT_EQ(ok->status, 200) << ok->body;

  // Only the honest DESCONTO10 order reached the table; none of the refused requests left a row.
  auto c = service_->db().lease();
  auto q = c->prepare("SELECT COUNT(*) FROM donation_orders");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.integer(0), 1);
}

TEST_P(StoreTest, CouponsOutsideTheirWindowOrInactiveAreRefused) {
  struct Case {
    const char* coupon;
    std::int64_t honest_price;  // what the price would be if the coupon applied
    const char* text;
  };
  const Case cases[] = {
      {"NATAL2020", 1600, "Este cupom já expirou: NATAL2020"},
      {"FUTURO", 1999, "Este cupom ainda não está válido: FUTURO"},
      {"PAUSADO", 1000, "Este cupom está inativo: PAUSADO"},
      {"SUPREMO15", 1700, "Este cupom não é válido para este pacote: SUPREMO15"},
      {"NAOEXISTE", 1999, "Cupom não encontrado: NAOEXISTE"},
  };
  for (const auto& c : cases) {
    // Each request sends the price the coupon would give, so the refusal can only come from the
    // coupon check, not from a mismatch in the figures. The message names the coupon after a
    // colon, in the case it was sent.
    auto res = create(purchase({{"coupons", {c.coupon}}, {"finalPrice", c.honest_price}}));
    ASSERT_TRUE(res) << c.coupon;
    EXPECT_EQ(res->status, 400) << c.coupon;
    EXPECT_EQ(body_of(res)["message"], c.text);
  }
  // The checkout reads the coupon, window included, and tells the player itself.
  auto v = client().Post("/api/cupom/validate", bearer(token_), R"({"cupomName":"natal2020","packageId":1})",
                         "application/json");
  EXPECT_EQ(v->status, 200);
  EXPECT_EQ(body_of(v)["data"]["cupom"]["endDate"], "2020-12-31T23:59:59.999Z");
  // A coupon for another package is refused at "Aplicar" already, as the order would refuse it.
  for (const auto& [package, status] : {std::pair{1, 400}, std::pair{4, 200}}) {
    auto r = client().Post("/api/cupom/validate", bearer(token_),
                           nlohmann::json{{"cupomName", "SUPREMO15"}, {"packageId", package}}.dump(), "application/json");
    EXPECT_EQ(r->status, status) << package;
    if (status == 400) {
      EXPECT_EQ(body_of(r)["message"], "Este cupom não é válido para este pacote");
    }
  }
  // The same coupon twice, whatever the case, is refused too.
  auto twice = create(purchase({{"coupons", {"DESCONTO10", "desconto10"}}, {"finalPrice", 1620}}));
  EXPECT_EQ(twice->status, 400);
}

TEST_P(StoreTest, BuyerAndGatewayAreChecked) {
  // Each request spoils one field. The last request drops the bearer header and is answered 401
  // instead of 400.
  EXPECT_EQ(create(purchase({{"cpf", "11111111111"}}))->status, 400);
  EXPECT_EQ(create(purchase({{"firstName", "  "}}))->status, 400);
  EXPECT_EQ(create(purchase({{"paymentMethod", "picpay"}}))->status, 400);  // inactive
  EXPECT_EQ(create(purchase({{"packageId", "1"}}))->status, 400);           // wrong type
  EXPECT_EQ(client().Post("/api/donations/create", purchase().dump(), "application/json")->status, 401);
}

TEST_P(StoreTest, OnlyActiveGatewaysAreMarkedActive) {
  auto gateways = body_of(client().Get("/api/gateways", bearer(token_)))["data"];
  // The catalogue lists three gateways, with picpay last and inactive, matching the refusal in
  // BuyerAndGatewayAreChecked.
  ASSERT_EQ(gateways.size(), 3u);
  EXPECT_EQ(gateways[2]["id"], "picpay");
  EXPECT_EQ(gateways[2]["status"], "inactive");
  // In demo mode, mercadopago answers with a payment URL under /pay/demo/ rather than Pix text.
  auto redirect = create(purchase({{"paymentMethod", "mercadopago"}}));
  ASSERT_EQ(redirect->status, 200);
  const std::string url = body_of(redirect)["paymentUrl"];
  EXPECT_NE(url.find("/pay/demo/"), std::string::npos);
}

}  // namespace
ON_BOTH_ENGINES(StoreTest);

}  // namespace game_service::test
