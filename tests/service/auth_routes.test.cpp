// Sign-in, profile, password change, the sessions list and the reasons a token is refused.
#include "service_fixture.h"
#include "stores/player_admin.h"

namespace game_service::test {
namespace {

// alice is an ordinary player and root is an operator. The two differ in whether sign-in needs the
// panel header.
class AuthTest : public EngineTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    add_user("alice", "alice-pass");
    add_user("root", "root-pass", /*is_operator=*/true);
  }

  // Headers are passed through unchanged so that a case can leave out x-frontend-host. The
  // password travels under the key "passwd".
  httplib::Result post_login(const httplib::Headers& headers, const std::string& name, const std::string& pw) {
    return client().Post("/auth/login", headers, nlohmann::json{{"name", name}, {"passwd", pw}}.dump(),
                         "application/json");
  }

  // Every refused token must get a 401; the reason comes from the body's "code" field, or "" when
  // that field is absent.
  std::string code_for(const std::string& token) {
    auto res = client().Get("/auth/profile", bearer(token));
    EXPECT_EQ(res->status, 401);
    return body_of(res).value("code", "");
  }
};

TEST_P(AuthTest, SignInAnswersTokenAndUserAndProfileReadsThem) {
  auto res = post_login({{"x-frontend-host", kPanel}}, "alice", "alice-pass");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  auto body = body_of(res);
  std::string token = body.value("token", "");
  // The token must be at least 40 characters, and the user object must never carry password_hash.
  EXPECT_GE(token.size(), 40u);
  EXPECT_EQ(body["user"]["name"], "alice");
  EXPECT_EQ(body["user"]["email"], "alice@example.test");
  EXPECT_FALSE(body["user"].contains("password_hash"));

  auto profile = client().Get("/auth/profile", bearer(token));
  ASSERT_EQ(profile->status, 200);
  EXPECT_EQ(body_of(profile)["success"], true);
  EXPECT_EQ(body_of(profile)["user"]["name"], "alice");

  // Only a hash of the token is stored.
  auto c = service_->db().lease();
  // The raw token is bound where the hash would be, so a count of 0 shows that the plain token
  // appears in no row.
  auto q = c->prepare("SELECT COUNT(*) FROM sessions WHERE token_hash = ?1");
  q.bind(1, token);
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.integer(0), 0);
}

TEST_P(AuthTest, SignInRefusals) {
  struct Case {
    const char* what;
    httplib::Headers headers;
    const char* name;
    const char* password;
    int status;
  };
  // Bad credentials give 401, while a foreign or missing panel host gives 403 for a player. None
  // of these answers carries a token.
  const Case cases[] = {
      {"wrong password", {{"x-frontend-host", kPanel}}, "alice", "nope", 401},
      {"unknown name", {{"x-frontend-host", kPanel}}, "bob", "alice-pass", 401},
      {"other panel", {{"x-frontend-host", "evil.example"}}, "alice", "alice-pass", 403},
      {"player without panel header", {}, "alice", "alice-pass", 403},
  };
  for (const auto& c : cases) {
    auto res = post_login(c.headers, c.name, c.password);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    auto body = body_of(res);
    EXPECT_FALSE(body.value("error", "").empty()) << c.what;
    EXPECT_FALSE(body.contains("token")) << c.what;
  }
  // The publishing tool signs operators in without the header.
  auto op = post_login({}, "root", "root-pass");
  EXPECT_EQ(op->status, 200);

  // A body that is not JSON is a 400, not a credentials failure.
  auto bad_json = client().Post("/auth/login", {{"x-frontend-host", kPanel}}, "{not json", "application/json");
  EXPECT_EQ(bad_json->status, 400);
}

TEST_P(AuthTest, EachRefusedTokenNamesItsReason) {
  EXPECT_EQ(code_for("no-such-token"), "INVALID_TOKEN");
  // A request with no Authorization header gets the same code as an unknown token.
  auto none = client().Get("/auth/profile");
  EXPECT_EQ(body_of(none)["code"], "INVALID_TOKEN");

  // Ended from another device ("end other sessions").
  std::string laptop = login("alice", "alice-pass");
  // The third argument to login is the User-Agent, which later determines the device name.
  std::string phone = login("alice", "alice-pass", "Mozilla/5.0 (Linux; Android 14)");
  ASSERT_EQ(client().Delete("/auth/sessions", bearer(phone))->status, 200);
  EXPECT_EQ(code_for(laptop), "TOKEN_VERSION_MISMATCH");
  EXPECT_EQ(client().Get("/auth/profile", bearer(phone))->status, 200);

  // Ended by an operator.
  ASSERT_TRUE(PlayerAdmin(service_->db()).end_sessions("alice", Actor{"ana", "test"}));
  EXPECT_EQ(code_for(phone), "SESSION_TERMINATED");

  // Past its lifetime.
  std::string late = login("alice", "alice-pass");
  {
    auto c = service_->db().lease();
    // With no WHERE clause this expires every session row, and only late is checked afterwards.
    c->prepare("UPDATE sessions SET expires_at = '2000-01-01T00:00:00.000Z'").run();
  }
  EXPECT_EQ(code_for(late), "TOKEN_EXPIRED");
  auto body = body_of(client().Get("/auth/profile", bearer(late)));
  EXPECT_EQ(body["message"], "Sua sessão expirou. Por favor, faça login novamente.");
}

TEST_P(AuthTest, SessionsListEndOneAndEndOthers) {
  std::string desktop = login("alice", "alice-pass", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
  std::string phone = login("alice", "alice-pass", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)");
  std::string tablet = login("alice", "alice-pass", "Mozilla/5.0 (iPad; CPU OS 17_0)");
  login("root", "root-pass");  // another account's session never shows

  auto list = body_of(client().Get("/auth/sessions", bearer(desktop)));
  ASSERT_EQ(list["success"], true);
  auto sessions = list["data"]["sessions"];
  // root's session is left out, so exactly alice's three sessions are listed.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(list["data"]["totalActiveSessions"], 3);
  int current = 0;
  nlohmann::json phone_session;
  for (const auto& s : sessions) {
    for (const char* key : {"id", "deviceName", "location", "lastActive", "createdAt", "isCurrent"})
      EXPECT_TRUE(s.contains(key)) << key;
    // isCurrent marks the token that made the request. Its device name, "Desktop Windows", is
    // derived from the Windows User-Agent.
    if (s["isCurrent"] == true) {
      ++current;
      EXPECT_EQ(s["deviceName"], "Desktop Windows");
    }
    if (s["deviceName"].get<std::string>().find("iPhone") != std::string::npos) phone_session = s;
  }
  EXPECT_EQ(current, 1);
  ASSERT_TRUE(phone_session.is_object());

  // Ending one session: the other device is out, the rest stay.
  auto id = std::to_string(phone_session["id"].get<long>());
  auto end = client().Delete("/auth/sessions/" + id, bearer(desktop));
  EXPECT_EQ(end->status, 200);
  EXPECT_EQ(body_of(end)["success"], true);
  EXPECT_EQ(code_for(phone), "TOKEN_VERSION_MISMATCH");
  EXPECT_EQ(body_of(client().Get("/auth/sessions", bearer(desktop)))["data"]["totalActiveSessions"], 2);
  // Deleting an id that is already gone is a 404, and an id that is not a number is a 400.
  EXPECT_EQ(client().Delete("/auth/sessions/" + id, bearer(desktop))->status, 404);
  EXPECT_EQ(client().Delete("/auth/sessions/abc", bearer(desktop))->status, 400);

  // Another account cannot end alice's sessions.
  std::string root = login("root", "root-pass");
  auto tablet_id = body_of(client().Get("/auth/sessions", bearer(tablet)))["data"]["sessions"];
  for (const auto& s : tablet_id) {
    if (s["isCurrent"] == true) {
      // Another account deleting alice's current tablet session is answered with 404, and the
      // tablet token goes on working.
      EXPECT_EQ(client().Delete("/auth/sessions/" + std::to_string(s["id"].get<long>()), bearer(root))->status, 404);
    }
  }
  EXPECT_EQ(client().Get("/auth/profile", bearer(tablet))->status, 200);

  // Ending all others leaves only the caller.
  ASSERT_EQ(client().Delete("/auth/sessions", bearer(desktop))->status, 200);
  auto after = body_of(client().Get("/auth/sessions", bearer(desktop)));
  // After "end others", the one remaining session is the caller's own.
  EXPECT_EQ(after["data"]["totalActiveSessions"], 1);
  EXPECT_EQ(after["data"]["sessions"][0]["isCurrent"], true);
}

TEST_P(AuthTest, PasswordChange) {
  std::string here = login("alice", "alice-pass");
  std::string elsewhere = login("alice", "alice-pass");
  // Every change is made with the `here` token.
  auto change = [&](const char* old_pw, const char* new_pw) {
    return client().Post("/auth/change-password", bearer(here),
                         nlohmann::json{{"oldPassword", old_pw}, {"newPassword", new_pw}}.dump(), "application/json");
  };

  // A wrong current password is a plain failure, not an ended session.
  auto wrong = change("guess", "new-pass-1");
  EXPECT_EQ(wrong->status, 400);
  EXPECT_EQ(body_of(wrong)["error"], "Senha atual incorreta");
  // A new password of three characters is refused with 400.
  EXPECT_EQ(change("alice-pass", "abc")->status, 400);

  auto ok = change("alice-pass", "new-pass-1");
  ASSERT_EQ(ok->status, 200);
  EXPECT_EQ(body_of(ok)["success"], true);
  // login returns an empty token when sign-in fails, so the old password has stopped working and
  // the new one works.
  EXPECT_TRUE(login("alice", "alice-pass").empty());
  EXPECT_FALSE(login("alice", "new-pass-1").empty());
  // The session that changed it goes on; the others end.
  EXPECT_EQ(client().Get("/auth/profile", bearer(here))->status, 200);
  EXPECT_EQ(code_for(elsewhere), "TOKEN_VERSION_MISMATCH");
}

TEST_P(AuthTest, CorsAnswersOnlyTheUiOrigin) {
  // A CORS preflight OPTIONS request from the given origin, asking about a POST.
  auto preflight = [&](const std::string& origin) {
    return client().Options("/auth/login", {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
  };
  auto ok = preflight("app://localhost");
  EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_NE(ok->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  auto other = preflight("http://evil.example");
  // An origin that is not allowed gets no Allow-Origin header at all, rather than a different
  // value.
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  // A plain GET from the UI origin gets the header too, even without a token.
  auto get = client().Get("/auth/profile", {{"Origin", "app://localhost"}});
  EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), "app://localhost");
}

}  // namespace
// TEST_P cases only run once the suite is instantiated with parameters, and this is the only such
// line in the file.
ON_BOTH_ENGINES(AuthTest);

}  // namespace game_service::test
