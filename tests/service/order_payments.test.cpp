// Payments outside demo mode: an order stays pending until the operator confirms it or the payment
// processor's signed notification says it was paid, and its cash or spins are credited exactly once.
#include <sstream>
#include <thread>

#include "commands/operator_commands.h"
#include "payments/payment_signature.h"
#include "service_fixture.h"

namespace game_service::test {
namespace {

constexpr const char* kSecret = "a-secret-shared-with-the-payment-processor-0123456789";
constexpr const char* kPreviousSecret = "the-secret-before-the-last-rotation-0123456789abcdef";

TEST(PaymentSignature, IsTheStandardHmacSha256) {
  // RFC 4231, test case 2: what a processor's own HMAC library computes.
  EXPECT_EQ(payment_signature("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_TRUE(payment_signature_matches("Jefe", "what do ya want for nothing?",
                                        "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"));
  EXPECT_FALSE(payment_signature_matches("", "body", "sha256=" + payment_signature("", "body")));
}

class PaymentTest : public EngineTest {
 protected:
  void adjust(Settings& s) override {
    // With a delay of 0 a demo order would complete on the first look: nothing may complete here.
    s.demo_payment_seconds = 0;
    s.pix_key = "loja@example.test";
    s.pix_receiver = "LOJA TESTE";
    s.pix_city = "RECIFE";
    s.payment_secret = kSecret;
    s.payment_secret_previous = kPreviousSecret;
  }

  void SetUp() override {
    ServiceTest::SetUp();
    add_user("alice", "alice-pass");
    token_ = login("alice", "alice-pass");
    ASSERT_FALSE(token_.empty());
  }

  // Seed package 1 (1000 cash, R$ 19.99), or spin package 2 (5 + 1 spins, R$ 19.90).
  std::int64_t buy(bool spins = false) {
    nlohmann::json body = {{"packageId", spins ? 2 : 1},
                           {"isSpin", spins},
                           {"paymentMethod", "pix"},
                           {"coupons", nlohmann::json::array()},
                           {"cpf", "52998224725"},
                           {"finalPrice", spins ? 1990 : 1999},
                           {"finalCashAmount", spins ? 0 : 1000},
                           {"baseAmount", spins ? 0 : 1000},
                           {"bonusAmount", 0},
                           {"firstName", "Maria"},
                           {"lastName", "Silva"}};
    auto res = client().Post("/api/donations/create", bearer(token_), body.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    return res ? body_of(res).value("orderId", std::int64_t{0}) : 0;
  }

  std::string status_of(std::int64_t order) {
    return body_of(client().Get("/api/donations/order/" + std::to_string(order), bearer(token_)))["data"]["status"];
  }

  std::int64_t number(const std::string& sql) {
    auto c = service_->db().lease();
    auto q = c->prepare(sql);
    return q.step() ? q.integer(0) : -1;
  }
  std::int64_t cash() { return number("SELECT COALESCE(SUM(cash), 0) FROM account_cash"); }

  httplib::Result notify(const std::string& body, const std::string& signature) {
    return client().Post("/payments/notification", {{"X-Payment-Signature", signature}}, body, "application/json");
  }
  static std::string notice(const std::string& id, std::int64_t order, std::int64_t amount,
                            const char* status = "paid") {
    return nlohmann::json{{"notificationId", id}, {"orderId", order}, {"status", status}, {"amount", amount}}.dump();
  }
  static std::string signed_by(const std::string& body) { return "sha256=" + payment_signature(kSecret, body); }

  // An operator command on a connection of its own, as from another terminal.
  int command(const std::string& name, Args args, std::string* out = nullptr) {
    std::istringstream in;
    std::ostringstream o, e;
    CommandIo io{in, o, e};
    int status = *run_operator_command(settings_, name, std::move(args), io);
    if (out) *out = o.str() + e.str();
    return status;
  }

  std::string token_;
};

TEST_P(PaymentTest, NotificationsThatCannotBeTrustedOrMatchedChangeNothing) {
  const auto order = buy();
  const std::string good = notice("evt-1", order, 1999);
  struct Case {
    const char* what;
    std::string body;
    std::string signature;
    int status;
  };
  const Case cases[] = {
      {"no signature", good, "", 401},
      {"a signature made with another secret", good, "sha256=" + payment_signature("another secret", good), 401},
      {"a signature of another body", good, signed_by(notice("evt-1", order, 1)), 401},
      {"a truncated signature", good, signed_by(good).substr(0, 40), 401},
      {"an unknown order", notice("evt-2", order + 100, 1999), signed_by(notice("evt-2", order + 100, 1999)), 404},
      {"an amount below the price", notice("evt-3", order, 1), signed_by(notice("evt-3", order, 1)), 409},
      {"a body that is no notification", R"({"orderId":1})", signed_by(R"({"orderId":1})"), 400},
  };
  for (const auto& c : cases) {
    auto res = notify(c.body, c.signature);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  EXPECT_EQ(status_of(order), "pending");
  EXPECT_EQ(cash(), 0);
  // Refused notifications are not remembered: the right one with a refused id still goes through.
  EXPECT_EQ(notify(notice("evt-3", order, 1999), signed_by(notice("evt-3", order, 1999)))->status, 200);
  EXPECT_EQ(cash(), 1000);
}

TEST_P(PaymentTest, DuringARotationTheCurrentAndThePreviousSecretAreAccepted) {
  const auto first = buy(), second = buy();
  const std::string old_signed = notice("evt-old", first, 1999), new_signed = notice("evt-new", second, 1999);
  EXPECT_EQ(notify(old_signed, "sha256=" + payment_signature(kPreviousSecret, old_signed))->status, 200);
  EXPECT_EQ(notify(new_signed, signed_by(new_signed))->status, 200);
  EXPECT_EQ(cash(), 2000);
}

TEST_P(PaymentTest, TheSameNotificationTwiceCreditsOnce) {
  const auto order = buy();
  const std::string body = notice("evt-7", order, 1999);
  // The processor retries, and may send a second notification of its own for the same payment.
  for (const auto& [b, what] : {std::pair{body, "first"}, std::pair{body, "retry"},
                                std::pair{notice("evt-8", order, 1999), "another id"}}) {
    auto res = notify(b, signed_by(b));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << what << ": " << res->body;
  }
  EXPECT_EQ(status_of(order), "completed");
  EXPECT_EQ(cash(), 1000);
  EXPECT_EQ(number("SELECT COUNT(*) FROM payment_notifications"), 2);
  // A late "failed" for a paid order changes nothing.
  const std::string failed = notice("evt-9", order, 1999, "failed");
  EXPECT_EQ(notify(failed, signed_by(failed))->status, 409);
  EXPECT_EQ(status_of(order), "completed");
}

TEST_P(PaymentTest, PendingWithoutDemoModeUntilTheOperatorConfirms) {
  const auto order = buy();
  const auto spin_order = buy(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status_of(order), "pending");
  EXPECT_EQ(status_of(spin_order), "pending");

  std::string out;
  EXPECT_EQ(command("orders", {"list", "--status", "pending", "--player", "alice"}, &out), 0);
  EXPECT_NE(out.find("2 order(s)"), std::string::npos) << out;

  EXPECT_EQ(command("orders", {"confirm", std::to_string(order), "--reference", "pix E2E-123"}, &out), 0) << out;
  EXPECT_EQ(status_of(order), "completed");
  EXPECT_EQ(cash(), 1000);
  // Twice, or confirmed and then notified: credited once.
  EXPECT_EQ(command("orders", {"confirm", std::to_string(order)}, &out), 0) << out;
  const std::string body = notice("evt-1", order, 1999);
  EXPECT_EQ(notify(body, signed_by(body))->status, 200);
  EXPECT_EQ(cash(), 1000);
  EXPECT_EQ(command("orders", {"cancel", std::to_string(order)}, &out), 1) << "a paid order stays paid";

  // A spin order credits spins, on top of what a new player starts with.
  EXPECT_EQ(command("orders", {"confirm", std::to_string(spin_order)}), 0);
  EXPECT_EQ(body_of(client().Get("/api/wheel/spins", bearer(token_)))["data"]["spins"],
            settings_.starting_spins() + 6);

  const auto cancelled = buy();
  EXPECT_EQ(command("orders", {"cancel", std::to_string(cancelled)}), 0);
  EXPECT_EQ(command("orders", {"confirm", std::to_string(cancelled)}, &out), 1) << out;
  EXPECT_EQ(status_of(cancelled), "cancelled");
  EXPECT_EQ(command("orders", {"confirm", "999"}), 1);
  EXPECT_EQ(cash(), 1000);
}

class NoPaymentSettingsTest : public ServiceTest {};

TEST_F(NoPaymentSettingsTest, WithoutSecretOrReceiverNothingIsOfferedOrAccepted) {
  add_user("alice", "alice-pass");
  const std::string token = login("alice", "alice-pass");
  const std::string body = R"({"notificationId":"x","orderId":1,"status":"paid","amount":1})";
  auto res = client().Post("/payments/notification", {{"X-Payment-Signature", "sha256=" + payment_signature("", body)}},
                           body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // Neither Pix (no receiver) nor the redirect gateway (no payment page outside demo mode) can take money.
  for (const auto& g : body_of(client().Get("/api/gateways", bearer(token)))["data"])
    EXPECT_EQ(g["status"], "inactive") << g["id"];
  EXPECT_EQ(client().Get("/pay/demo/1")->status, 404);
}

}  // namespace
ON_BOTH_ENGINES(PaymentTest);

}  // namespace game_service::test
