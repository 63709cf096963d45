// Running behind a reverse proxy: the player's address from X-Forwarded-For only when the connection
// comes from a trusted proxy, and an access log line per request that never carries a secret.
#include "http/access_log.h"
#include "http/client_address.h"
#include "service_fixture.h"

namespace game_service::test {
namespace {

TEST(ClientAddress, ForwardedForIsBelievedOnlyFromATrustedProxy) {
  struct Case {
    const char* peer;
    const char* forwarded_for;  // nullptr: no header
    const char* expected;
  };
  const std::vector<std::string> trusted = {"127.0.0.1", "10.0.0.5"};
  const Case cases[] = {
      {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
      {"127.0.0.1", nullptr, "127.0.0.1"},
      {"198.51.100.9", "203.0.113.7", "198.51.100.9"},                 // anybody can send the header
      {"127.0.0.1", "6.6.6.6, 203.0.113.7", "203.0.113.7"},            // the left part was written by the client
      {"127.0.0.1", "203.0.113.7, 10.0.0.5", "203.0.113.7"},           // through two proxies of ours
      {"127.0.0.1", "10.0.0.5, 127.0.0.1", "10.0.0.5"},                // only proxies: the farthest one
      {"127.0.0.1", "2001:db8::7", "2001:db8::7"},
      {"127.0.0.1", "<script>", "127.0.0.1"},
      {"127.0.0.1", "", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    req.remote_addr = c.peer;
    if (c.forwarded_for) req.headers.emplace("X-Forwarded-For", c.forwarded_for);
    EXPECT_EQ(client_address(req, trusted), c.expected) << c.peer << " / " << (c.forwarded_for ? c.forwarded_for : "-");
  }
}

class BehindProxyTest : public ServiceTest {
 protected:
  void adjust(Settings& s) override { s.trusted_proxies = {"127.0.0.1"}; }
};

TEST_F(BehindProxyTest, SessionsShowThePlayersAddressAndTheLogKeepsNoSecret) {
  add_user("alice", "s3cret-pass");
  // One kept-alive connection: its requests are served in turn by one thread, which logs each one before
  // it reads the next, so every line but the last request's is written when that last answer arrives.
  httplib::Client c("127.0.0.1", port_);
  c.set_keep_alive(true);
  testing::internal::CaptureStdout();
  auto res = c.Post("/auth/login", {{"x-frontend-host", kPanel}, {"X-Forwarded-For", "203.0.113.7"}},
                    nlohmann::json{{"name", "alice"}, {"passwd", "s3cret-pass"}}.dump(), "application/json");
  ASSERT_EQ(res->status, 200);
  const std::string token = body_of(res)["token"];
  auto sessions = c.Get("/auth/sessions", bearer(token));
  auto missing = c.Get("/files/nothing.bin?token=query-secret", bearer(token));
  EXPECT_EQ(missing->status, 404);
  c.Get("/avatar/api/?name=a");
  const std::string log = testing::internal::GetCapturedStdout();

  EXPECT_EQ(body_of(sessions)["data"]["sessions"][0]["location"], "203.0.113.7");
  EXPECT_NE(log.find("game-service: access 203.0.113.7 \"POST /auth/login\" 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /auth/sessions\" 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /files/nothing.bin\" 404 "), std::string::npos) << log;
  for (const std::string& secret : {std::string("s3cret-pass"), token, std::string("query-secret")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(AccessLog, ALineCannotBeForgedThroughThePath) {
  const std::string line = access_line("127.0.0.1", "GET", "/a\"\nb\\c", 404, 9, 1.25);
  EXPECT_EQ(line, "game-service: access 127.0.0.1 \"GET /a??b?c\" 404 9 1.2ms");
  const std::string long_line = access_line("::1", "GET", std::string(2000, 'x'), 400, 0, -1);
  EXPECT_LT(long_line.size(), 600u);
  EXPECT_NE(long_line.find("xxx...\" 400 0 -"), std::string::npos) << long_line;
}

}  // namespace
}  // namespace game_service::test
