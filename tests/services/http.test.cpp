// The built-in Http service against a real server on loopback that the HTTP scope admits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/bridge_harness.h"
#include "support/scoped_file_server.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// One file server for the whole test binary, created when the binary's statics are initialised;
// every test reaches it through kFiles instead of starting its own.
ScopedFileServer* const kFiles = add_scoped_file_server("updater-http-served");

// Members are built in declaration order, so the project folder exists and is the current
// directory before the harness starts, and the harness is destroyed before the folder.
class HttpService : public ::testing::Test {
 protected:
  TempProject project;
  BridgeHarness bridge;
  FileServer& server = kFiles->server();

  // Sends the raw __service command with service Http, the same envelope the Fs tests build from
  // protocol constants.
  Settlement http(const json& message) { return bridge.call("__service", {{"service", "Http"}, {"message", message}}); }
  // createClient settles with an unsigned number that names the client; requests and dropClient
  // pass it back.
  std::uint64_t create_client() {
    const auto r = http({{"cmd", "createClient"}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value.get<std::uint64_t>();
  }
  Settlement request(std::uint64_t client, const json& options) { return http({{"cmd", "httpRequest"}, {"client", client}, {"options", options}}); }
};

// As this test shows, responseType 1 yields data parsed as JSON, 2 the body as text, and 3 an
// array of byte values.
TEST_F(HttpService, EachResponseTypeGivesItsDataForm) {
  const std::string manifest = R"({"version":"1.2.3","files":[{"path":"a.pak","size":3}]})";
  server.set_handler("/manifest", [&](const ServedRequest&) {
    return HandlerReply{200, {{"Content-Type", "application/json"}, {"X-Request-Id", "Abc-1"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, manifest};
  });
  const auto client = create_client();
  const std::string url = server.url("/manifest");

  const auto as_json = request(client, {{"method", "GET"}, {"url", url}, {"headers", json::object()}, {"responseType", 1}});
  ASSERT_TRUE(as_json.ok) << as_json.error;
  EXPECT_EQ(as_json.value["url"], url);
  EXPECT_EQ(as_json.value["status"], 200);
  EXPECT_EQ(as_json.value["data"], json::parse(manifest));
  // headers keys are lowercased and repeated values are joined with ", ", so two Set-Cookie lines
  // become "a=1, b=2", while rawHeaders keeps the original case and a list per name.
  EXPECT_EQ(as_json.value["headers"]["x-request-id"], "Abc-1");
  EXPECT_EQ(as_json.value["headers"]["set-cookie"], "a=1, b=2");
  EXPECT_FALSE(as_json.value["headers"].contains("X-Request-Id"));
  EXPECT_EQ(as_json.value["rawHeaders"]["X-Request-Id"], json::array({"Abc-1"}));
  EXPECT_EQ(as_json.value["rawHeaders"]["Set-Cookie"], json::array({"a=1", "b=2"}));

  const auto as_text = request(client, {{"method", "GET"}, {"url", url}, {"headers", json::object()}, {"responseType", 2}});
  ASSERT_TRUE(as_text.ok) << as_text.error;
  EXPECT_EQ(as_text.value["data"], manifest);

  std::string bytes;
  // 768 bytes counting 0 to 255 three times, so byte n holds n % 256.
  for (int i = 0; i < 3 * 256; ++i) bytes.push_back(static_cast<char>(i % 256));
  server.put("/chunks/c.bin", bytes);
  // The range 250-261 is inclusive, 12 bytes: 250 to 255 from the first run, then 0 to 5 from the
  // second, answered with 206 and a total of 768.
  const auto as_bytes = request(client, {{"method", "GET"}, {"url", server.url("/chunks/c.bin")}, {"headers", {{"Range", "bytes=250-261"}}}, {"responseType", 3}});
  ASSERT_TRUE(as_bytes.ok) << as_bytes.error;
  EXPECT_EQ(as_bytes.value["status"], 206);
  EXPECT_EQ(as_bytes.value["data"], json::array({250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(as_bytes.value["headers"]["content-range"], "bytes 250-261/768");

  // Dropping releases the client; ClientErrors shows that a dropped id is refused afterwards.
  EXPECT_TRUE(http({{"cmd", "dropClient"}, {"client", client}}).ok);
}

// The handler echoes the method and body, so the reply proves the body arrived unchanged, and the
// recorded request shows the Authorization header arrived.
TEST_F(HttpService, RequestHeadersAndBodyReachTheServer) {
  server.set_handler("/echo", [](const ServedRequest& req) { return HandlerReply{201, {}, req.method + " " + req.body}; });
  const auto client = create_client();
  const auto r = request(client, {{"method", "POST"},
                                  {"url", server.url("/echo")},
                                  {"headers", {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}}},
                                  {"body", R"({"a":1})"},
                                  {"responseType", 2}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["status"], 201);
  EXPECT_EQ(r.value["data"], R"(POST {"a":1})");
  const auto last = server.requests("/echo").back();
  EXPECT_EQ(last.header("authorization"), "Bearer tok");
}

// outside serves its own folder and is not admitted by the scope, and /jump on the admitted server
// redirects into it.
TEST_F(HttpService, AddressesOutsideTheScopeAreRefusedBeforeAnythingIsSent) {
  FileServer outside(project / "outside");
  outside.put("/manifest", "{}");
  server.set_handler("/jump", [&](const ServedRequest&) { return HandlerReply{302, {{"Location", outside.url("/manifest")}}, ""}; });
  const auto client = create_client();

  // The URLs are outside directly, a redirect from the admitted server, a file URL, and the
  // admitted port with a 0 appended, which is a different port.
  for (const std::string& url : {outside.url("/manifest"), server.url("/jump"), std::string("file:///etc/passwd"),
                                "http://127.0.0.1:" + std::to_string(server.port()) + "0/x"}) {
    const auto r = request(client, {{"method", "GET"}, {"url", url}, {"headers", json::object()}, {"responseType", 1}});
    EXPECT_FALSE(r.ok) << url;
    // For the redirect, the error must name the redirect target rather than /jump; for every other
    // URL it names the requested address.
    EXPECT_NE(r.error.find(url.find("/jump") != std::string::npos ? outside.url("/manifest") : url), std::string::npos) << r.error;
  }
  // Zero requests on outside show each refusal happened before any connection, including for the
  // redirect target.
  EXPECT_EQ(outside.total_requests(), 0u);
}

TEST_F(HttpService, ClientErrors) {
  server.set_handler("/not-json", [](const ServedRequest&) { return HandlerReply{200, {}, "<html>"}; });
  const auto client = create_client();
  // An HTML body asked for as JSON fails the call instead of returning the text or null data.
  const auto bad_json = request(client, {{"method", "GET"}, {"url", server.url("/not-json")}, {"headers", json::object()}, {"responseType", 1}});
  EXPECT_FALSE(bad_json.ok);
  EXPECT_FALSE(bad_json.error.empty());

  ASSERT_TRUE(http({{"cmd", "dropClient"}, {"client", client}}).ok);
  const auto dropped = request(client, {{"method", "GET"}, {"url", server.url("/not-json")}, {"headers", json::object()}, {"responseType", 2}});
  EXPECT_FALSE(dropped.ok);
  // The error for a dropped client includes its number.
  EXPECT_NE(dropped.error.find(std::to_string(client)), std::string::npos) << dropped.error;

  // An unknown command fails.
  EXPECT_FALSE(http({{"cmd", "fetch"}}).ok);

  // A request's own time limit ends a body that never comes.
  const auto second = create_client();
  server.put("/slow.bin", std::string(1000, 'x'));
  // The stall makes the server stop partway through /slow.bin, so the request's own timeout of 300
  // is what ends it, and the error carries the service's Portuguese prefix for HTTP failures.
  PathBehaviour stall;
  stall.stall_after = 10;
  server.set_behaviour("/slow.bin", stall);
  const auto timed_out = request(second, {{"method", "GET"}, {"url", server.url("/slow.bin")}, {"headers", json::object()}, {"responseType", 3}, {"timeout", 300}});
  EXPECT_FALSE(timed_out.ok);
  EXPECT_NE(timed_out.error.find("Falha na requisição HTTP: "), std::string::npos) << timed_out.error;
}

}  // namespace
}  // namespace updater::test
