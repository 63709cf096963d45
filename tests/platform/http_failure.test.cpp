// The HTTP client's failures without an answer read in Portuguese by their kind, with the library's own
// words in the failure log, over a real server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/http_failure.h"
#include "support/scoped_file_server.h"

namespace updater::test {
namespace {

ScopedFileServer* const kFiles = add_scoped_file_server("updater-http-failures");

TEST(HttpFailure, EachKindIsToldInPortugueseAndItsDetailGoesToTheLog) {
  FileServer& server = kFiles->server();
  server.put("/stall.bin", std::string(1000, 'x'));
  PathBehaviour stall;
  stall.stall_after = 10;
  server.set_behaviour("/stall.bin", stall);
  server.put("/drop.bin", std::string(100000, 'y'));
  PathBehaviour drop;
  drop.drop_after = 1000;
  server.set_behaviour("/drop.bin", drop);

  std::vector<std::string> logged;
  platform::set_http_failure_log([&](const std::string& line) { logged.push_back(line); });
  struct Case {
    std::string url;
    std::string text;
  };
  // Port 1 on loopback: nothing listens there.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/x", "não foi possível conectar ao servidor (conexão recusada)"},
      {server.url("/stall.bin"), "o servidor não respondeu a tempo"},
      {server.url("/drop.bin"), "a conexão com o servidor foi interrompida"},
  };
  for (const auto& c : cases) {
    platform::HttpRequest request;
    request.url = c.url;
    request.timeout = std::chrono::milliseconds(500);
    logged.clear();
    const auto result = platform::http_fetch(request);
    EXPECT_FALSE(result.response) << c.url;
    EXPECT_EQ(result.error, c.text) << c.url;
    ASSERT_EQ(logged.size(), 1u) << c.url;
    EXPECT_EQ(logged[0].rfind("Falha HTTP em " + c.url + ": ", 0), 0u) << logged[0];
    EXPECT_GT(logged[0].size(), ("Falha HTTP em " + c.url + ": ").size()) << "the library's words follow";
  }
  platform::set_http_failure_log(nullptr);
}

}  // namespace
}  // namespace updater::test
