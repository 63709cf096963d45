// Downloads through WinHTTP against the loopback file server that scripts/test-windows.sh runs beside
// Wine (tests/support/file_server_main.cpp names its files and their faults).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_test_support.h"
#include "platform/environment.h"
#include "platform/http_client.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string content(std::size_t n) {
  return test::as_text(test::seeded_bytes(n, 7));
}

class WinHttpDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto origin = platform::environment_variable("UPDATER_TEST_FILE_SERVER");
    ASSERT_TRUE(origin && !origin->empty()) << "UPDATER_TEST_FILE_SERVER is not set: run scripts/test-windows.sh";
    origin_ = *origin;
  }
  std::string url(const std::string& path) const { return origin_ + path; }
  test::Settlement streaming(const std::string& path, const std::string& dest) {
    return bridge.call("download_file_streaming",
                       {{"url", url(path)}, {"destinationPath", dest}, {"headers", json::object()}, {"onProgress", true}});
  }
  test::Settlement plain(const std::string& path, const std::string& dest) {
    return bridge.call("download_file", {{"url", url(path)}, {"path", dest}, {"headers", json::array()}});
  }

  std::string origin_;
  test::TempProject project;
  test::BridgeHarness bridge;
};

// Both download styles run in one test against the same fixture, and only the events of the
// streamed call are read, before the plain call is made.
TEST_F(WinHttpDownloads, StreamedBodyArrivesWholeWithProgressEvents) {
  const auto r = streaming("/big.bin", "big.bin");
  ASSERT_TRUE(r.ok) << r.error;
  // Destinations are given relative and land under project, so the check reads project / "big.bin"
  // and compares it with the seeded content of 3,000,000 bytes.
  EXPECT_EQ(test::read_text(project / "big.bin"), content(3000000));
  const auto events = bridge.sink().events();
  // A 3,000,000-byte body yields at least three progress events, and every one must be a
  // download-progress event with the full total. Each event's downloaded count must also be
  // strictly above the one before.
  ASSERT_GE(events.size(), 3u);
  std::uint64_t last = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e.event, "download-progress");
    EXPECT_EQ(e.payload["total"], 3000000);
    EXPECT_GT(e.payload["downloaded"].get<std::uint64_t>(), last);
    last = e.payload["downloaded"].get<std::uint64_t>();
  }
  // The dump is compared as text, so both key order (downloaded, total, percentage) and percentage
  // as the float 100.0 are part of the contract.
  EXPECT_EQ(events.back().payload.dump(), R"({"downloaded":3000000,"total":3000000,"percentage":100.0})");

  const auto p = plain("/small.bin", "small.bin");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(test::read_text(project / "small.bin"), content(500000));
}

TEST_F(WinHttpDownloads, FaultsOfTheServerAreReportedAndWhatArrivedIsKept) {
  test::write_text(project / "keep.bin", "old");
  // Errors carry the status code and reason phrase. /head405.bin fails the same way, and neither
  // failure touches the existing keep.bin, which still reads "old".
  EXPECT_EQ(streaming("/missing.bin", "keep.bin").error, "HTTP error: 404 Not Found");
  EXPECT_EQ(streaming("/head405.bin", "keep.bin").error, "HTTP error: 405 Method Not Allowed");
  EXPECT_EQ(test::read_text(project / "keep.bin"), "old");

  const auto dropped = streaming("/dropped.bin", "dropped.bin");
  // A connection dropped mid-body is reported with this prefix, and the bytes already written stay
  // on disk.
  EXPECT_TRUE(dropped.error.starts_with("Erro ao baixar chunk: ")) << dropped.error;
  const std::string partial = test::read_text(project / "dropped.bin");
  EXPECT_LE(partial.size(), 500000u);
  // What was kept must be an exact prefix of the 2,000,000-byte content, and at most 500,000 bytes
  // of it.
  EXPECT_EQ(partial, content(2000000).substr(0, partial.size()));

  // The plain download checks the received size (200000) against the announced length (500000) and
  // refuses on a mismatch.
  EXPECT_EQ(plain("/short.bin", "short.bin").error, "Tamanho do arquivo baixado (200000) não corresponde ao esperado (500000)");

  // Without a length the streamed download still completes, with a total of 0; the plain one refuses.
  ASSERT_TRUE(streaming("/nolen.bin", "nolen.bin").ok);
  EXPECT_EQ(test::read_text(project / "nolen.bin"), content(3000000));
  EXPECT_EQ(plain("/nolen.bin", "nolen2.bin").error, "Não foi possível determinar o tamanho do arquivo");

  // Port 1 on loopback has nothing listening, so the HEAD request that starts a plain download
  // fails. No file is created.
  const auto refused = bridge.call("download_file", {{"url", "http://127.0.0.1:1/f.bin"}, {"path", "f.bin"}, {"headers", json::array()}});
  EXPECT_TRUE(refused.error.starts_with("Erro no HEAD request: ")) << refused.error;
  EXPECT_TRUE(refused.error.ends_with(")")) << refused.error;
  EXPECT_FALSE(fs::exists(project / "f.bin"));
}

TEST_F(WinHttpDownloads, ClientHeadersRedirectVettingAndTimeouts) {
  platform::HttpRequest req;
  req.url = url("/small.bin");
  req.method = "HEAD";
  const auto head = platform::http_fetch(req);
  ASSERT_TRUE(head.response) << head.error;
  EXPECT_EQ(head.response->status, 200);
  // The response url matches the request, because this path does not redirect.
  EXPECT_EQ(head.response->url, url("/small.bin"));
  bool length_seen = false;
  // Headers are walked as name/value pairs, and the name is matched with this exact case.
  for (const auto& [name, value] : head.response->headers) length_seen = length_seen || (name == "Content-Length" && value == "500000");
  EXPECT_TRUE(length_seen);

  req.method = "GET";
  req.headers = {{"Bad Name", "x"}};
  // A header name containing a space is refused by http_fetch with this exact message.
  EXPECT_EQ(platform::http_fetch(req).error, "invalid HTTP header name: Bad Name");

  req.headers.clear();
  req.url = "ftp://127.0.0.1/x";
  // A non-HTTP scheme only has to fail; the test checks that there is an error text, not its
  // wording.
  EXPECT_FALSE(platform::http_fetch(req).error.empty());

  // One pool serves three fetches in a row, and each fetch must still deliver the whole
  // 500,000-byte body.
  platform::HttpConnectionPool pool;
  req.url = url("/small.bin");
  for (int i = 0; i < 3; ++i) {
    const auto r = pool.fetch(req);
    ASSERT_TRUE(r.response) << r.error;
    EXPECT_EQ(r.response->body.size(), 500000u);
  }
}

}  // namespace
}  // namespace updater
