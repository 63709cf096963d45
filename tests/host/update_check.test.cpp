/*
 * Tests the update check from its parts up to the whole flow. The parts are semantic-version
 * parsing and ordering, the RFC 3339 date check, filling in the request URL, reading a release
 * record into an Answer, the announcement payloads and holding back a refused release. The fixture
 * registers the update listener against a loopback server in SetUp and starts each check the way
 * the UI does, with an application-wide event. It waits for the background checks before reading
 * what was sent out, and again in TearDown.
 */
#include "host/update_check.h"

#include <cstring>

#include <gtest/gtest.h>

#include "bridge/protocol.h"
#include "core/config.h"
#include "platform/release_platform.h"
#include "support/bridge_harness.h"
#include "support/static_http_server.h"

namespace updater::test {
namespace {

using update_check::Answer;

// Covers the precedence rules one pair at a time. Numbers compare as numbers (0.6.1 < 0.10.0,
// beta.2 < beta.11), a numeric identifier ranks below an alphanumeric one (alpha.1 < alpha.beta),
// and any prerelease ranks below its release (0.6.0-rc.1 < 0.6.0).
TEST(SemVerOrder, FollowsPrecedenceRules) {
  // Each version is lower than the next.
  const std::vector<std::string> ascending = {"0.5.9", "0.6.0-alpha", "0.6.0-alpha.1", "0.6.0-alpha.beta", "0.6.0-beta.2",
                                              "0.6.0-beta.11", "0.6.0-rc.1", "0.6.0", "0.6.1", "0.10.0", "1.0.0"};
  // Each adjacent pair is checked in both directions, so a compare that only returned negative
  // would fail.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = update_check::parse_semver(ascending[i]);
    const auto b = update_check::parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_TRUE(update_check::compare(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(update_check::compare(*b, *a) > 0);
  }
  // Build metadata after the plus sign takes no part in ordering.
  EXPECT_TRUE(update_check::compare(*update_check::parse_semver("0.6.0+build.7"), *update_check::parse_semver("0.6.0")) == 0);
  // Refused forms include a missing or extra part, a leading zero ("06", "-01"), a "v" prefix, an
  // empty prerelease, build or identifier, and surrounding whitespace.
  for (const char* bad : {"", "0.6", "0.6.0.1", "06.0.0", "0.6.x", "v0.6.1", "0.6.1-", "0.6.1-01", "0.6.1+", "0.6.1-a..b", " 0.6.1"}) {
    EXPECT_FALSE(update_check::parse_semver(bad)) << bad;
  }
}

TEST(Rfc3339, AcceptsDateTimesOnly) {
  // Lowercase t and z, a space separator, a leap day in 2024, a leap second, fractional seconds
  // and a numeric offset are all accepted.
  for (const char* ok : {"2025-04-01T00:26:42Z", "2025-04-01t00:26:42z", "2024-02-29T23:59:60.123+05:30", "2025-12-31 10:00:00-03:00"}) {
    EXPECT_TRUE(update_check::is_rfc3339(ok)) << ok;
  }
  // Refused forms include a date alone, 2025-02-29 (not a leap year), hour 24, no offset, an
  // offset without a colon, month 13, and a dot with no digits after it.
  for (const char* bad : {"2025-04-01", "01/04/2025", "2025-02-29T00:00:00Z", "2025-04-01T24:00:00Z", "2025-04-01T00:26:42",
                          "2025-04-01T00:26:42+0300", "2025-13-01T00:00:00Z", "2025-04-01T00:26:42.Z", "ontem"}) {
    EXPECT_FALSE(update_check::is_rfc3339(bad)) << bad;
  }
}

// With the configured endpoint path, the request carries this build's platform key, the current
// version and the tenantId query.
TEST(UpdateRequest, DecodesTheEndpointAndFillsTheVersionIn) {
  // Each build asks for its own system's release.
  EXPECT_EQ(update_check::request_url("http://127.0.0.1:8787", config::kUpdateEndpointPath, "0.6.0"),
            "http://127.0.0.1:8787/updater/" + platform::release_platform() + "/0.6.0?tenantId=4");
  // The template is percent-decoded in either letter case before {{target}}, {{arch}} and
  // {{current_version}} are filled in. The trailing incomplete "%2" is left as it stands.
  EXPECT_EQ(update_check::request_url("https://api", "/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7b%7bcurrent_version%7d%7d%2", "1.0.0"),
            std::string("https://api/") + platform::kReleaseTarget + "/" + platform::kReleaseArch + "/1.0.0%2");
}

TEST(ReleaseRecord, DecidesOrFailsWithItsText) {
  struct Case {
    std::string body;
    Answer::Kind kind;
    const char* detail;  // version when available, error text when failed
  };
  // Versions are weighed against a current version of 0.6.0. Equal or lower is UpToDate, and a
  // higher prerelease is Available. A missing url or signature fails even when the version is not
  // newer, as the 0.6.0 case without url shows.
  const std::vector<Case> cases = {
      {R"({"version":"0.6.1","url":"u","signature":"s"})", Answer::Kind::Available, "0.6.1"},
      {R"({"version":"0.6.0","url":"u","signature":"s"})", Answer::Kind::UpToDate, ""},
      {R"({"version":"0.5.0","url":"u","signature":"s"})", Answer::Kind::UpToDate, ""},
      {R"({"version":"0.6.1-rc.1","url":"u","signature":"s"})", Answer::Kind::Available, "0.6.1-rc.1"},
      {R"({"version":"0.7.0","platforms":{"THIS":{"url":"u","signature":"s","with_elevated_task":false}}})", Answer::Kind::Available,
       "0.7.0"},
      {R"({"version":"0.7.0","signature":"s"})", Answer::Kind::Failed, "the `url` field was not set on the updater response"},
      {R"({"version":"0.7.0","url":"u"})", Answer::Kind::Failed, "the `signature` field was not set on the updater response"},
      // Another system's release is never taken for this one's.
      {R"({"version":"0.7.0","url":"u","signature":"s","platforms":{"OTHER":{"url":"u","signature":"s"}}})", Answer::Kind::Failed,
       "the `url` field was not set on the updater response"},
      {R"({"version":"0.6.0","signature":"s"})", Answer::Kind::Failed, "the `url` field was not set on the updater response"},
      {R"({"version":"0.7.0","url":"u","signature":"s","pub_date":"1 de abril"})", Answer::Kind::Failed, "invalid value for `pub_date`"},
      {R"({"version":"0.7.0","url":"u","signature":"s","pub_date":17})", Answer::Kind::Failed, "invalid value for `pub_date`"},
      {R"({"url":"u","signature":"s"})", Answer::Kind::Failed, "the `version` field was not set on the updater response"},
      {R"({"version":"latest","url":"u","signature":"s"})", Answer::Kind::Failed, "invalid value for `version`: latest"},
  };
  // THIS and OTHER in the bodies are swapped for this build's platform key and for one that surely
  // differs from it.
  const std::string own = platform::release_platform();
  const std::string other = own == "linux-x86_64" ? "windows-x86_64" : "linux-x86_64";
  for (auto c : cases) {
    for (const auto& [mark, key] : {std::pair{"THIS", own}, std::pair{"OTHER", other}}) {
      // Only the first occurrence of each mark is replaced, which is all each body holds.
      if (const auto at = c.body.find(mark); at != std::string::npos) c.body.replace(at, std::strlen(mark), key);
    }
    const Answer a = update_check::read_release_record(c.body, "0.6.0");
    EXPECT_EQ(a.kind, c.kind) << c.body << " -> " << a.error;
    // Picks what the detail is checked against: the version for Available, the error for Failed,
    // and the empty string for UpToDate.
    EXPECT_EQ(c.kind == Answer::Kind::Available ? a.version : c.kind == Answer::Kind::Failed ? a.error : "", c.detail);
  }
  // A body that is not JSON fails with a fixed prefix followed by the parser's text; rfind at
  // position 0 tests just that prefix.
  EXPECT_EQ(update_check::read_release_record("<html>", "0.6.0").error.rfind("the updater response could not be read: ", 0), 0u);

  // The release file is the one this platform's entry names, not another system's nor the top level's.
  const std::string both = R"({"version":"0.7.0","url":"top","signature":"s","platforms":{")" + own + R"(":{"url":"mine","signature":"s"},")" +
                           other + R"(":{"url":"theirs","signature":"s"}}})";
  // When the platforms map has this system's entry, its url wins over the top-level one.
  EXPECT_EQ(update_check::read_release_record(both, "0.6.0").url, "mine");
  EXPECT_EQ(update_check::read_release_record(R"({"version":"0.7.0","url":"top","signature":"s"})", "0.6.0").url, "top");
}

// Member order is checked through dump(), so the payload must keep version, date, body, url in
// that order. Without a date the payload carries null, and without notes it carries an empty body.
TEST(UpdateAnnouncement, PayloadsKeepTheirMemberOrder) {
  Answer a;
  a.kind = Answer::Kind::Available;
  a.version = "0.6.1";
  a.url = "http://x/u.exe";
  auto said = update_check::announcement(a);
  EXPECT_EQ(said.event, protocol::kUpdateAvailableEvent);
  EXPECT_EQ(said.payload.dump(), R"({"version":"0.6.1","date":null,"body":"","url":"http://x/u.exe"})");
  a.date = "2025-04-01T00:26:42Z";
  a.notes = "Correções";
  EXPECT_EQ(update_check::announcement(a).payload.dump(),
            R"({"version":"0.6.1","date":"2025-04-01T00:26:42Z","body":"Correções","url":"http://x/u.exe"})");
  a.kind = Answer::Kind::UpToDate;
  // An up-to-date answer is sent as a status payload with a null error.
  EXPECT_EQ(update_check::announcement(a).payload.dump(), R"({"status":"UPTODATE","error":null})");
}

// Only an Available answer for exactly the refused version becomes Failed. The reason follows a
// colon only when it is not empty. Another version, no recorded refusal, or an UpToDate answer
// pass through unchanged.
TEST(RefusedRelease, IsNotOfferedAgainUntilAnotherIsAnnounced) {
  const RefusedUpdate refused{"0.7.0", "Assinatura da versão não confere"};
  Answer available;
  available.kind = Answer::Kind::Available;
  available.version = "0.7.0";

  Answer a = update_check::skip_refused(available, refused);
  EXPECT_EQ(a.kind, Answer::Kind::Failed);
  EXPECT_EQ(a.error, "versão 0.7.0 recusada numa atualização anterior: Assinatura da versão não confere");
  EXPECT_EQ(update_check::skip_refused(available, RefusedUpdate{"0.7.0", ""}).error, "versão 0.7.0 recusada numa atualização anterior");

  available.version = "0.7.1";
  EXPECT_EQ(update_check::skip_refused(available, refused).kind, Answer::Kind::Available);
  available.version = "0.7.0";
  EXPECT_EQ(update_check::skip_refused(available, std::nullopt).kind, Answer::Kind::Available);
  Answer up_to_date;
  up_to_date.kind = Answer::Kind::UpToDate;
  EXPECT_EQ(update_check::skip_refused(up_to_date, refused).kind, Answer::Kind::UpToDate);
}

// The whole check against a real server, requested the way the UI does it: an application-wide event.
class UpdateCheckAgainstServer : public ::testing::Test {
 protected:
  // Path without the query; the server records the full target, so the query is checked
  // separately.
  const std::string path = "/updater/" + platform::release_platform() + "/0.6.0";
  StaticHttpServer server;
  BridgeHarness bridge;

  void SetUp() override { update_check::register_listener(bridge.dispatcher().events(), server.base()); }
  // Waiting here keeps a check still under way from running on after the server and bridge members
  // are destroyed.
  void TearDown() override { update_check::wait_for_checks(); }

  // The request event itself also reaches the sink. The answer is therefore the first new event
  // with another name, and an empty event is returned after a recorded failure if none came.
  EmittedEvent check() {
    const auto before = bridge.sink().events().size();
    bridge.dispatcher().events().emit_all(protocol::kUpdateCheckEvent, json());
    update_check::wait_for_checks();
    const auto events = bridge.sink().events();
    for (std::size_t i = before; i < events.size(); ++i) {
      if (events[i].event != protocol::kUpdateCheckEvent) return events[i];
    }
    ADD_FAILURE() << "no answer";
    return {};
  }
};

// A 204 reply means up to date. No window label means the answer went to every window. The request
// also has to ask for JSON and carry a User-Agent.
TEST_F(UpdateCheckAgainstServer, AnswersEachKindOfReply) {
  server.set(path, {204, "", "application/json"});
  auto e = check();
  EXPECT_EQ(e.event, protocol::kUpdateStatusEvent);
  EXPECT_FALSE(e.window_label.has_value());
  EXPECT_EQ(e.payload.dump(), R"({"status":"UPTODATE","error":null})");
  EXPECT_EQ(server.last_target(), path + "?tenantId=4");
  EXPECT_EQ(server.last_header("Accept"), "application/json");
  EXPECT_FALSE(server.last_header("User-Agent").empty());

  server.set(path, {200, R"({"version":"0.6.0","url":"http://x/u.exe","signature":"sig"})", "application/json"});
  EXPECT_EQ(check().payload.dump(), R"({"status":"UPTODATE","error":null})");

  server.set(path, {200, R"({"version":"0.6.1","notes":"Novidades","pub_date":"2025-04-01T00:26:42Z","url":"http://x/u.exe","signature":"sig"})",
                    "application/json"});
  e = check();
  EXPECT_EQ(e.event, protocol::kUpdateAvailableEvent);
  EXPECT_EQ(e.payload.dump(), R"({"version":"0.6.1","date":"2025-04-01T00:26:42Z","body":"Novidades","url":"http://x/u.exe"})");

  // A server error becomes an ERROR status whose text is only required to be non-empty.
  server.set(path, {500, "boom", "text/plain"});
  e = check();
  EXPECT_EQ(e.payload["status"], "ERROR");
  EXPECT_FALSE(e.payload["error"].get<std::string>().empty());

  // Field errors from reading the record reach the page word for word.
  server.set(path, {200, R"({"version":"0.6.1"})", "application/json"});
  EXPECT_EQ(check().payload["error"], "the `url` field was not set on the updater response");
  server.set(path, {200, R"({"version":"0.6.1","url":"http://x/u.exe"})", "application/json"});
  EXPECT_EQ(check().payload["error"], "the `signature` field was not set on the updater response");
  server.set(path, {200, R"({"version":"0.6.1","url":"u","signature":"s","pub_date":"amanhã"})", "application/json"});
  EXPECT_EQ(check().payload["error"], "invalid value for `pub_date`");
}

// The refusal is written into the project folder, with an empty return meaning it was recorded.
// The next check of that same release reports the refusal, and a newer release is offered as
// usual.
TEST_F(UpdateCheckAgainstServer, ARefusalRecordedInTheProjectFolderHoldsThatReleaseBack) {
  TempProject project;
  server.set(path, {200, R"({"version":"0.7.0","url":"http://x/u.exe","signature":"sig"})", "application/json"});
  ASSERT_EQ(record_refused_update(project.dir(), {"0.7.0", "Versão baixada vazia; atualização recusada"}), "");
  auto e = check();
  EXPECT_EQ(e.event, protocol::kUpdateStatusEvent);
  EXPECT_EQ(e.payload["error"], "versão 0.7.0 recusada numa atualização anterior: Versão baixada vazia; atualização recusada");

  server.set(path, {200, R"({"version":"0.7.1","url":"http://x/u.exe","signature":"sig"})", "application/json"});
  e = check();
  EXPECT_EQ(e.event, protocol::kUpdateAvailableEvent);
  EXPECT_EQ(e.payload["version"], "0.7.1");
}

// Nothing listens on port 1 of loopback. run_check is called directly, and its one event is read
// straight after it returns.
TEST(UpdateCheckUnreachable, ReportsAnError) {
  BridgeHarness bridge;
  update_check::run_check(bridge.dispatcher().events(), "http://127.0.0.1:1");
  const auto events = bridge.sink().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["status"], "ERROR");
  EXPECT_FALSE(events[0].payload["error"].get<std::string>().empty());
}

}  // namespace
}  // namespace updater::test
