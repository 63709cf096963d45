// The support desk beside a running service, on both engines: refunds and grants that keep balances
// exact under concurrent requests, bans that the sign-in explains and that end by themselves, item
// prizes delivered once whether by an operator or by the game server, who is online, and the audit
// record of every operator's change.
#include <atomic>
#include <sstream>
#include <thread>

#include "commands/command_support.h"
#include "commands/operator_commands.h"
#include "service_fixture.h"
#include "stores/player_bans.h"
#include "stores/support_desk.h"

namespace game_service::test {
namespace {

// The bearer key that the game server's endpoints expect; adjust puts it into the settings, which
// switches those endpoints on.
constexpr const char* kGameServerKey = "the-game-servers-own-key-0123456789abcdef";

TEST(SupportDeskMoments, UntilTakesASpanOrATimeWithItsZone) {
  // Accepted forms use T or a space as separator, optional seconds, and a Z or ±HH:MM offset. The
  // output is UTC with milliseconds zeroed: .250 is dropped, and −03:00 adds three hours.
  // 2028-02-29 is a real leap day.
  const std::pair<const char*, const char*> times[] = {
      {"2026-12-31T23:59Z", "2026-12-31T23:59:00.000Z"},
      {"2026-12-31 23:59:30Z", "2026-12-31T23:59:30.000Z"},
      {"2026-12-31T23:59:30.250Z", "2026-12-31T23:59:30.000Z"},
      {"2026-12-31T20:59:00-03:00", "2026-12-31T23:59:00.000Z"},
      {"2027-01-01T01:30+02:00", "2026-12-31T23:30:00.000Z"},
      {"2028-02-29T00:00Z", "2028-02-29T00:00:00.000Z"},
  };
  for (const auto& [in, out] : times) EXPECT_EQ(parse_moment(in).value_or("none"), out) << in;
  // Refused here: a date alone, a time with no zone, 29 February in a non-leap year, 31 April,
  // hour 24, an offset without minutes, a zero span, an unknown unit, a unit with no count, a
  // word, and empty text.
  for (const char* bad : {"2026-12-31", "2026-12-31T23:59", "2026-02-29T00:00Z", "2026-04-31T00:00Z",
                          "2026-12-31T24:00Z", "2026-12-31T23:59+3", "0d", "7w", "d", "soon", ""})
    EXPECT_FALSE(parse_moment(bad)) << bad;
  // A span counts from the current time; the ±60 s band absorbs the time that passes between the
  // call and the check.
  const auto week = parse_moment("7d");
  ASSERT_TRUE(week);
  EXPECT_GT(*week, iso_time_in_seconds(7 * 86400 - 60));
  EXPECT_LT(*week, iso_time_in_seconds(7 * 86400 + 60));
}

TEST(SupportDeskBans, TheSignInTextGivesTheEndInBrasiliaTime) {
  Ban ban;
  ban.reason = "uso de programas ilegais";
  // 02:30Z is 23:30 of the day before at UTC−3, so the date in the text rolls back to 31/12/2026.
  ban.ends_at = "2027-01-01T02:30:00.000Z";
  EXPECT_EQ(ban_text(ban),
            "Sua conta está suspensa até 31/12/2026 às 23:30 (horário de Brasília). "
            "Motivo: uso de programas ilegais");
}

class SupportDeskTest : public EngineTest {
 protected:
  void adjust(Settings& s) override {
    // Real payment mode: orders complete only when confirmed.
    s.demo_payment_seconds = 0;
    s.pix_key = "loja@example.test";
    s.pix_receiver = "LOJA TESTE";
    s.pix_city = "RECIFE";
    s.game_server_key = kGameServerKey;
  }

  void SetUp() override {
    ServiceTest::SetUp();
    add_user("alice", "alice-pass");
    token_ = login("alice", "alice-pass");
    ASSERT_FALSE(token_.empty());
  }

  // An operator command on a connection of its own, as from another terminal.
  int command(const std::string& name, Args args, std::string* out = nullptr) {
    // Fresh streams on each call: stdin is empty, and output and errors are joined into out. A
    // command that yields no status becomes -1. In these tests, 0 means done, 1 a refusal and 2 a
    // malformed command.
    std::istringstream in;
    std::ostringstream o, e;
    CommandIo io{in, o, e};
    int status = run_operator_command(settings_, name, std::move(args), io).value_or(-1);
    if (out) *out = o.str() + e.str();
    return status;
  }

  // A pending order of the demo catalogue: package 1 (1000 cash, R$ 19.99) or spin package 2 (6 spins).
  std::int64_t new_order(bool spins) {
    // The honest figures of the demo catalogue, so the service accepts the order and leaves it
    // pending.
    nlohmann::json body = {{"packageId", spins ? 2 : 1},         {"isSpin", spins},
                           {"paymentMethod", "pix"},             {"coupons", nlohmann::json::array()},
                           {"cpf", "52998224725"},               {"finalPrice", spins ? 1990 : 1999},
                           {"finalCashAmount", spins ? 0 : 1000}, {"baseAmount", spins ? 0 : 1000},
                           {"bonusAmount", 0},                   {"firstName", "Maria"},
                           {"lastName", "Silva"}};
    auto res = client().Post("/api/donations/create", bearer(token_), body.dump(), "application/json");
    // EXPECT rather than ASSERT, so a failure still returns a value; a body without orderId gives
    // 0.
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    return body_of(res).value("orderId", std::int64_t{0});
  }

  std::int64_t paid_order(bool spins) {
    const auto id = new_order(spins);
    // With real payment mode, the operator's confirmation is what completes the order and credits
    // it.
    EXPECT_EQ(command("orders", {"confirm", std::to_string(id)}), 0);
    return id;
  }

  std::int64_t number(const std::string& sql) {
    auto c = service_->db().lease();
    auto q = c->prepare(sql);
    // Returns -1 when the query gives no row.
    return q.step() ? q.integer(0) : -1;
  }
  void run_sql(const std::string& sql) { service_->db().lease()->exec(sql); }
  std::int64_t cash() { return number("SELECT COALESCE(SUM(cash), 0) FROM account_cash"); }
  std::int64_t spins() { return number("SELECT COALESCE(SUM(spins), 0) FROM wheel_spin_balance"); }

  nlohmann::json order_seen_by_player(std::int64_t id) {
    return body_of(client().Get("/api/donations/order/" + std::to_string(id), bearer(token_)))["data"];
  }

  std::string audit(Args args = {}) {
    std::string out;
    EXPECT_EQ(command("audit", std::move(args), &out), 0) << out;
    return out;
  }

  httplib::Result login_answer(const std::string& name, const std::string& password) {
    return client().Post("/auth/login", {{"x-frontend-host", kPanel}},
                         nlohmann::json{{"name", name}, {"passwd", password}}.dump(), "application/json");
  }

  // An item prize won by alice, as a spin that landed on it records it.
  std::int64_t item_won(std::int64_t prize_id = 2, const char* type = "ITEM") {
    auto c = service_->db().lease();
    // Copies the prize's name and value from wheel_prizes. The type is passed on its own so that a
    // CASH win can be recorded too, and RETURNING hands back the new win's id.
    auto q = c->prepare(
        "INSERT INTO wheel_wins (user_id, prize_id, prize_name, type, cash, created_at) "
        "SELECT u.id, p.id, p.name, ?2, p.value, ?3 FROM users u, wheel_prizes p "
        "WHERE u.name = 'alice' AND p.id = ?1 RETURNING id");
    q.bind(1, prize_id).bind(2, type).bind(3, iso_time_now());
    EXPECT_TRUE(q.step());
    const auto id = q.integer(0);
    q.run();
    return id;
  }

  std::string token_;
};

TEST_P(SupportDeskTest, ARefundTakesBackWhatIsLeftOnceAndRefusesWhatWasSpent) {
  const auto order = paid_order(false);
  ASSERT_EQ(cash(), 1000);
  const std::string id = std::to_string(order);
  std::string out;
  // Without --reason the command is malformed (2), and nothing changes.
  EXPECT_EQ(command("orders", {"refund", id, "--by", "ana"}, &out), 2) << "a refund needs its reason";
  // The player spent 600 of the order's cash in game.
  run_sql("UPDATE account_cash SET cash = 400");
  // With only 400 left of the order's 1000, the refund is refused (1); the balance and the order's
  // status stay as they were.
  EXPECT_EQ(command("orders", {"refund", id, "--reason", "estorno no banco", "--by", "ana"}, &out), 1);
  EXPECT_NE(out.find("has 400 cash left of the 1000 cash"), std::string::npos) << out;
  EXPECT_EQ(cash(), 400);
  EXPECT_EQ(order_seen_by_player(order)["status"], "completed");

  // --allow-negative takes back all 1000: 400 − 1000 = −600.
  EXPECT_EQ(command("orders", {"refund", id, "--reason", "estorno no banco", "--by", "ana", "--allow-negative"}, &out),
            0)
      << out;
  EXPECT_EQ(cash(), -600) << "the spent part stays as a debt";
  // A repeat reports "refunded already" with status 0 and takes nothing more.
  EXPECT_EQ(command("orders", {"refund", id, "--reason", "de novo", "--by", "ana", "--allow-negative"}, &out), 0);
  EXPECT_NE(out.find("refunded already"), std::string::npos) << out;
  EXPECT_EQ(cash(), -600);

  // The launcher's order pages know four final states: a refund reads as cancelled there.
  const auto seen = order_seen_by_player(order);
  EXPECT_EQ(seen["status"], "cancelled");
  EXPECT_EQ(seen.value("refunded", false), true);
  EXPECT_EQ(command("orders", {"list", "--status", "refunded"}, &out), 0);
  EXPECT_NE(out.find("refunded"), std::string::npos) << out;
  EXPECT_NE(out.find("1 order(s)"), std::string::npos) << out;
  // A later credit pays the debt first.
  EXPECT_EQ(command("players", {"grant", "alice", "--cash", "700", "--reason", "bônus", "--by", "ana"}), 0);
  // The 700 granted first fills the debt: −600 + 700 = 100.
  EXPECT_EQ(cash(), 100);

  EXPECT_NE(audit({"--action", "orders confirm"}).find("order " + id), std::string::npos);
  out = audit({"--action", "orders refund"});
  EXPECT_NE(out.find("ana"), std::string::npos) << out;
  EXPECT_NE(out.find("order " + id), std::string::npos) << out;
  EXPECT_NE(out.find("-1000 cash, balance -600 cash"), std::string::npos) << out;
  EXPECT_NE(out.find("estorno no banco"), std::string::npos) << out;
  // Only the successful refund is recorded; the refused attempt and the repeat add no entry.
  EXPECT_NE(out.find("1 entry"), std::string::npos) << "refusals leave no record: " << out;
}

TEST_P(SupportDeskTest, ASpinOrderIsRefundedFromTheSpinsNotYetSpent) {
  const auto order = paid_order(true);
  // The spin package credited 6 spins. One spin leaves 5, fewer than the order gave, so the refund
  // is refused.
  ASSERT_EQ(spins(), 6);
  ASSERT_EQ(client().Post("/api/wheel/spin", bearer(token_), "{}", "application/json")->status, 200);
  std::string out;
  EXPECT_EQ(command("orders", {"refund", std::to_string(order), "--reason", "r", "--by", "ana"}, &out), 1) << out;
  EXPECT_EQ(spins(), 5);
  // Granting one spin brings the balance back to 6, enough for the refund to take all of them and
  // leave 0.
  EXPECT_EQ(command("players", {"grant", "alice", "--spins", "1", "--reason", "r", "--by", "ana"}), 0);
  EXPECT_EQ(command("orders", {"refund", std::to_string(order), "--reason", "r", "--by", "ana"}, &out), 0) << out;
  EXPECT_EQ(spins(), 0);
  // Only a paid order gave anything.
  const auto pending = std::to_string(new_order(false));
  EXPECT_EQ(command("orders", {"refund", pending, "--reason", "r", "--by", "ana"}, &out), 1);
  EXPECT_NE(out.find("never paid"), std::string::npos) << out;
  // An order id that does not exist is refused the same way (1).
  EXPECT_EQ(command("orders", {"refund", "999999", "--reason", "r", "--by", "ana"}, &out), 1);
}

TEST_P(SupportDeskTest, ConcurrentRefundsGrantsAndDeliveriesHappenExactlyOnceEach) {
  const auto order = paid_order(false);
  const auto prize = item_won();
  std::atomic<int> refunded{0}, delivered{0};
  std::vector<std::thread> threads;
  // Each call leases its own connection, as requests of several instances would.
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      // Six refunds of the same order, four deliveries of the same prize and thirty grants all
      // race. Only one refund and one delivery may report Done.
      if (refund_order(service_->db(), order, Actor{"ana", "race"}, true).outcome == RefundOutcome::Done) ++refunded;
    });
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (deliver_prize(service_->db(), prize, Actor{"game-server", ""}).outcome == DeliveryOutcome::Done) ++delivered;
    });
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 5; ++n)
        EXPECT_TRUE(grant(service_->db(), "alice", GrantKind::Cash, 10, 0, Actor{"ana", "race"}));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(refunded, 1);
  EXPECT_EQ(delivered, 1);
  // Whatever the interleaving, the order's 1000 comes back once and the 30 grants add 10 each:
  // 1000 − 1000 + 300 = 300.
  EXPECT_EQ(cash(), 1000 - 1000 + 6 * 5 * 10);
  // One refund, one delivery and 30 grants; the confirmation made by paid_order is left out of the
  // count.
  EXPECT_EQ(number("SELECT COUNT(*) FROM operator_audit WHERE action <> 'orders confirm'"), 1 + 1 + 30);
}

TEST_P(SupportDeskTest, AGrantNeedsAnAccountAnAmountAndAReason) {
  struct Case {
    Args args;
    int status;
  };
  // Malformed grants (no reason, both kinds at once, no amount, a zero, negative or fractional
  // amount) give 2; an unknown account gives 1. None of them may credit or audit anything, as
  // checked below.
  const Case cases[] = {
      {{"grant", "alice", "--cash", "5", "--by", "ana"}, 2},
      {{"grant", "alice", "--cash", "5", "--spins", "5", "--reason", "r", "--by", "ana"}, 2},
      {{"grant", "alice", "--reason", "r", "--by", "ana"}, 2},
      {{"grant", "alice", "--cash", "0", "--reason", "r", "--by", "ana"}, 2},
      {{"grant", "alice", "--cash", "-5", "--reason", "r", "--by", "ana"}, 2},
      {{"grant", "alice", "--cash", "1.5", "--reason", "r", "--by", "ana"}, 2},
      {{"grant", "nobody", "--cash", "5", "--reason", "r", "--by", "ana"}, 1},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(command("players", c.args, &out), c.status) << out;
  }
  EXPECT_EQ(cash(), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM operator_audit"), 0);
  std::string out;
  // The account name matches regardless of case, so ALICE grants to alice.
  EXPECT_EQ(command("players", {"grant", "ALICE", "--spins", "4", "--reason", "evento de natal", "--by", "ana"}, &out),
            0)
      << out;
  EXPECT_EQ(body_of(client().Get("/api/wheel/spins", bearer(token_)))["data"]["spins"], 4);
  out = audit({"--player", "alice"});
  EXPECT_NE(out.find("players grant"), std::string::npos) << out;
  EXPECT_NE(out.find("+4 spins, balance 4 spins"), std::string::npos) << out;
  EXPECT_NE(out.find("evento de natal"), std::string::npos) << out;
}

TEST_P(SupportDeskTest, ABanIsExplainedAtSignInEndsSessionsAndExpires) {
  std::string out;
  // An end already in the past is refused as malformed (2), the same status as a missing reason.
  EXPECT_EQ(command("players", {"ban", "alice", "--until", "2020-01-01T00:00Z", "--reason", "r", "--by", "ana"}, &out),
            2);
  EXPECT_EQ(command("players", {"ban", "alice", "--until", "7d", "--by", "ana"}, &out), 2) << "a ban needs its reason";
  EXPECT_EQ(command("players", {"ban", "alice", "--until", "2099-06-01T15:00Z", "--reason", "uso de programas ilegais",
                                "--by", "ana"},
                    &out),
            0)
      << out;

  auto refused = login_answer("alice", "alice-pass");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  const auto body = body_of(refused);
  EXPECT_EQ(body["success"], false);
  // 15:00Z reads as 12:00 in Brasília. error and message carry the same text, and bannedUntil
  // gives the exact UTC end.
  const std::string text =
      "Sua conta está suspensa até 01/06/2099 às 12:00 (horário de Brasília). Motivo: uso de programas ilegais";
  EXPECT_EQ(body["error"], text);
  EXPECT_EQ(body["message"], text);
  EXPECT_EQ(body["bannedUntil"], "2099-06-01T15:00:00.000Z");
  // A wrong password still says only that: the ban is told to the account's owner alone.
  EXPECT_EQ(login_answer("alice", "wrong-pass")->status, 401);
  // The token from SetUp no longer works: the ban ended alice's open session.
  EXPECT_EQ(body_of(client().Get("/auth/profile", bearer(token_)))["code"], "SESSION_TERMINATED");
  EXPECT_EQ(command("players", {"bans"}, &out), 0);
  EXPECT_NE(out.find("uso de programas ilegais"), std::string::npos) << out;
  EXPECT_EQ(command("players", {"list"}, &out), 0);
  EXPECT_NE(out.find("banned until 2099-06-01T15:00:00.000Z"), std::string::npos) << out;

  // An ended ban stops applying by itself.
  run_sql("UPDATE player_bans SET ends_at = '2000-01-01T00:00:00.000Z'");
  // Once ends_at is in the past, sign-in works again and the ban no longer counts as in force,
  // without any command lifting it.
  EXPECT_EQ(login_answer("alice", "alice-pass")->status, 200);
  EXPECT_EQ(command("players", {"bans"}, &out), 0);
  EXPECT_NE(out.find("0 ban(s) in force"), std::string::npos) << out;

  // Lifting a ban, and switching the account off, which has no end.
  EXPECT_EQ(command("players", {"ban", "alice", "--until", "1h", "--reason", "r", "--by", "ana"}), 0);
  // Unban lifts the one-hour ban set just before, and only that one is counted.
  EXPECT_EQ(command("players", {"unban", "alice", "--by", "bia"}, &out), 0);
  EXPECT_NE(out.find("1 ban(s) of alice lifted"), std::string::npos) << out;
  EXPECT_EQ(login_answer("alice", "alice-pass")->status, 200);
  // disable is given no end, reason or --by here, and its sign-in refusal has a text of its own.
  EXPECT_EQ(command("players", {"disable", "alice"}), 0);
  auto disabled = login_answer("alice", "alice-pass");
  EXPECT_EQ(disabled->status, 403);
  EXPECT_EQ(body_of(disabled)["error"], "Esta conta está desativada. Fale com o suporte do servidor.");

  // Audit without filters lists every kind of operator change made in this test.
  out = audit();
  EXPECT_NE(out.find("players disable"), std::string::npos) << out;
  EXPECT_NE(out.find("players unban"), std::string::npos) << out;
  EXPECT_NE(out.find("until 2099-06-01T15:00:00.000Z"), std::string::npos) << out;
}

TEST_P(SupportDeskTest, AnItemPrizeIsDeliveredOnceByTheOperatorOrTheGameServer) {
  // Prizes 2 and 6 are recorded as items. Prize 1 is recorded as CASH; it is left out of the
  // pending list and refused for delivery below.
  const auto first = item_won(2), second = item_won(6);
  const auto cash_prize = item_won(1, "CASH");
  std::string out;
  EXPECT_EQ(command("prizes", {"list", "--pending"}, &out), 0);
  EXPECT_NE(out.find("Poção de Vida"), std::string::npos) << out;
  EXPECT_NE(out.find("2 prize(s) to deliver"), std::string::npos) << out;

  const httplib::Headers game_server = {{"Authorization", std::string("Bearer ") + kGameServerKey}};
  // Each of these is refused with 401 on both listing and delivering: no header, the key plus one
  // character, the key missing its first character, and a player's token.
  for (const auto& [headers, what] :
       {std::pair{httplib::Headers{}, "no key"}, std::pair{bearer(std::string(kGameServerKey) + "x"), "a longer key"},
        std::pair{bearer(std::string(kGameServerKey).substr(1)), "a shorter key"},
        std::pair{bearer(token_), "a player"}}) {
    auto res = client().Get("/game-server/prizes/pending", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << what;
    EXPECT_EQ(client().Post("/game-server/prizes/" + std::to_string(first) + "/deliver", headers, "", "")->status, 401)
        << what;
  }
  // Filtered to alice, with her first win listed first.
  auto listed = body_of(client().Get("/game-server/prizes/pending?player=alice", game_server));
  ASSERT_EQ(listed["data"].size(), 2u) << listed;
  EXPECT_EQ(listed["data"][0]["id"], first);
  EXPECT_EQ(listed["data"][0]["player"], "alice");

  const std::string deliver = "/game-server/prizes/" + std::to_string(first) + "/deliver";
  // The reason in the body is what the audit entry checked at the end shows.
  auto delivered = client().Post(deliver, game_server, R"({"reason":"entregue no canal 2"})", "application/json");
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->status, 200) << delivered->body;
  EXPECT_EQ(body_of(delivered)["data"]["prizeName"], "Poção de Vida");
  // A second delivery is answered 409, and the operator's attempt is refused too, reporting
  // "delivered already".
  EXPECT_EQ(client().Post(deliver, game_server, "", "")->status, 409) << "never handed over twice";
  EXPECT_EQ(command("prizes", {"deliver", std::to_string(first), "--by", "ana"}, &out), 1);
  EXPECT_NE(out.find("delivered already"), std::string::npos) << out;
  const std::string cash_delivery = "/game-server/prizes/" + std::to_string(cash_prize) + "/deliver";
  // A cash prize is not handed over by the game server (409); an unknown id gives 404.
  EXPECT_EQ(client().Post(cash_delivery, game_server, "", "")->status, 409);
  EXPECT_EQ(client().Post("/game-server/prizes/999999/deliver", game_server, "", "")->status, 404);

  EXPECT_EQ(command("prizes", {"deliver", std::to_string(second), "--by", "ana"}, &out), 0) << out;
  EXPECT_EQ(command("prizes", {"list", "--pending"}, &out), 0);
  EXPECT_NE(out.find("0 prize(s) to deliver"), std::string::npos) << out;
  EXPECT_EQ(command("prizes", {"list", "--player", "alice"}, &out), 0);
  EXPECT_NE(out.find("2 item prize(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("game-server"), std::string::npos) << out;
  // The deliveries emptied the player's item list, but the cash prize's 100 still waits for the
  // player to collect it.
  const auto pending = body_of(client().Get("/api/wheel/pending-items", bearer(token_)))["data"];
  EXPECT_TRUE(pending["items"].empty()) << pending;
  EXPECT_EQ(pending["totalCash"], 100) << "the cash prize waits for the player";

  out = audit({"--action", "prizes deliver"});
  EXPECT_NE(out.find("game-server"), std::string::npos) << out;
  EXPECT_NE(out.find("entregue no canal 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Asa de Fênix"), std::string::npos) << out;
  // Two deliveries were recorded, one by the game server and one by ana; the refused attempts add
  // no entry.
  EXPECT_NE(out.find("2 entries"), std::string::npos) << out;
}

TEST_P(SupportDeskTest, OnlineListsTheSessionsUsedInTheLastFifteenMinutes) {
  add_user("bob", "bob-pass");
  ASSERT_FALSE(login("bob", "bob-pass").empty());
  // Sixteen minutes ago is one minute past the 15-minute window, so bob is left out of the online
  // list.
  run_sql("UPDATE sessions SET last_active = '" + iso_time_in_seconds(-16 * 60) +
          "' WHERE user_id = (SELECT id FROM users WHERE name = 'bob')");
  std::string out;
  EXPECT_EQ(command("players", {"online"}, &out), 0);
  EXPECT_NE(out.find("alice"), std::string::npos) << out;
  EXPECT_EQ(out.find("bob"), std::string::npos) << out;
  EXPECT_NE(out.find("1 session(s) used in the last 15 minutes"), std::string::npos) << out;
  // Ending alice's sessions empties the online list, and the audit keeps the count and the reason.
  EXPECT_EQ(command("sessions", {"end", "alice", "--by", "ana", "--reason", "pedido da jogadora"}, &out), 0);
  EXPECT_EQ(command("players", {"online"}, &out), 0);
  EXPECT_NE(out.find("0 session(s)"), std::string::npos) << out;
  out = audit({"--action", "sessions end"});
  EXPECT_NE(out.find("1 session(s) ended"), std::string::npos) << out;
  EXPECT_NE(out.find("pedido da jogadora"), std::string::npos) << out;
}

TEST_P(SupportDeskTest, OperatorTablesKeepTheirColumnsApart) {
  // Signs in with an unusual user agent; the session row shows "Dispositivo desconhecido" next to
  // "Rede local".
  ASSERT_FALSE(login("alice", "alice-pass", "SomeBot/1.0").empty());
  std::string out;
  EXPECT_EQ(command("sessions", {"list", "alice"}, &out), 0);
  EXPECT_NE(out.find("Dispositivo desconhecido  Rede local"), std::string::npos) << out;
  // Every row's columns start where the header's do, whatever the values' lengths.
  std::istringstream lines(out);
  std::string header, row;
  std::getline(lines, header);
  // Each data row's "Rede local" must start at the offset of the ADDRESS header. The loop stops at
  // the summary line that mentions "open session".
  const auto address = header.find("ADDRESS");
  while (std::getline(lines, row) && row.find("open session") == std::string::npos) {
    const auto local = row.find("Rede local");
    ASSERT_NE(local, std::string::npos) << row;
    EXPECT_EQ(local, address) << out;
  }
  for (const char* name : {"prizes", "audit"}) {
    // --help exits 0, and its output begins with the usage line naming the command.
    EXPECT_EQ(command(name, {"--help"}, &out), 0) << name;
    EXPECT_EQ(out.rfind(std::string("usage: game-service ") + name, 0), 0u) << out;
  }
  // The global usage text lists migrate-to-postgres indented by two spaces.
  EXPECT_NE(usage_text().find("  migrate-to-postgres  copy a SQLite"), std::string::npos);
}

ON_BOTH_ENGINES(SupportDeskTest);

// Without a key in the settings the game server's endpoints do not exist.
TEST_F(ServiceTest, GameServerEndpointsAreOffWithoutAKey) {
  // Default settings carry no game-server key, so even an empty bearer gets 404, as for a route
  // that does not exist, rather than 401.
  auto res = client().Get("/game-server/prizes/pending", {{"Authorization", "Bearer "}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace game_service::test
