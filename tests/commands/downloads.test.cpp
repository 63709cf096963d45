// download_file_streaming and download_file against a real HTTP server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "support/bridge_harness.h"
#include "support/file_server.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// Deterministic bytes: each character is the top eight bits of a linear congruential step, so the
// same length and seed always give the same string for comparing files.
std::string pattern(std::size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Host log lines without their time stamps.
std::vector<std::string> log_lines() {
  std::vector<std::string> out;
  const std::string text = read_text(fs::path(".appconfig") / "updater.log");
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Drops everything through the first "] " wherever it falls, unlike log_messages, which
    // requires the line to begin with '['.
    const auto close = line.find("] ");
    out.push_back(close == std::string::npos ? line : line.substr(close + 2));
    pos = end + 1;
  }
  return out;
}

// A port on 127.0.0.1 that nobody listens on.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // sin_port stays 0 from the zero-initialisation, so bind picks any free port on loopback;
  // getsockname reads it, and the socket is closed without listening.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port comes back in network byte order.
  return ntohs(addr.sin_port);
}

// The server sends the body in pieces of piece bytes with pause_ms between them, so progress
// counts land on piece boundaries.
PathBehaviour paced(std::size_t piece, int pause_ms) {
  PathBehaviour b;
  b.chunk_size = piece;
  b.chunk_pause = std::chrono::milliseconds(pause_ms);
  return b;
}
PathBehaviour head_answer(int status) {
  PathBehaviour b;
  b.head_status = status;
  return b;
}
PathBehaviour get_answer(int status) {
  PathBehaviour b;
  b.get_status = status;
  return b;
}
// Without Content-Length the size is unknown to both commands.
PathBehaviour no_length() {
  PathBehaviour b;
  b.omit_content_length = true;
  return b;
}
// The server announces the full length but sends only the first n bytes.
PathBehaviour short_body(std::size_t n) {
  PathBehaviour b;
  b.short_body = n;
  return b;
}
PathBehaviour dropped_after(std::size_t n) {
  PathBehaviour b;
  b.drop_after = n;
  return b;
}

// The server stops sending after n bytes but keeps the connection open; the download then stays
// unsettled until the server stops.
PathBehaviour stalled_after(std::size_t n) {
  PathBehaviour b;
  b.stall_after = n;
  return b;
}

// Files are served from the project's served folder; destinations given as relative paths land in
// the project.
class Downloads : public ::testing::Test {
 protected:
  TempProject project;
  FileServer server{project / "served"};
  BridgeHarness bridge;

  Settlement streaming(const std::string& path, const std::string& dest, const json& headers = json::object(), bool progress = true) {
    return bridge.call("download_file_streaming",
                       {{"url", server.url(path)}, {"destinationPath", dest}, {"headers", headers}, {"onProgress", progress}});
  }
  // The plain command takes headers as an array of [name, value] pairs, hence the empty array by
  // default.
  Settlement plain(const std::string& path, const std::string& dest, const json& headers = json::array()) {
    return bridge.call("download_file", {{"url", server.url(path)}, {"path", dest}, {"headers", headers}});
  }
  // Every recorded event must be download-progress sent to the main window; only the payloads are
  // returned.
  std::vector<json> progress_events() {
    std::vector<json> out;
    for (const auto& e : bridge.sink().events()) {
      EXPECT_EQ(e.event, "download-progress");
      EXPECT_EQ(e.window_label, std::optional<std::string>("main"));
      out.push_back(e.payload);
    }
    return out;
  }
};

// The expected payload: for 1,064,960 of 3,000,000 the percentage is 1064960 / 3000000 × 100,
// about 35.4987.
json progress(std::uint64_t downloaded, std::uint64_t total) {
  return {{"downloaded", downloaded}, {"total", total}, {"percentage", static_cast<double>(downloaded) / static_cast<double>(total) * 100.0}};
}

// 500,000 bytes stays under a mebibyte, so the only event is the final one.
TEST_F(Downloads, SmallFileGivesOneFinalEventAndOneProgressLine) {
  const std::string body = pattern(500000);
  server.put("/game/small.pak", body);

  const auto r = streaming("/game/small.pak", "small.pak", {{"Authorization", "Bearer t"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, json());
  EXPECT_EQ(read_text(project / "small.pak"), body);

  const auto events = progress_events();
  ASSERT_EQ(events.size(), 1u);
  // Comparing the dump checks the exact form, including 100.0 written as a double.
  EXPECT_EQ(events[0].dump(), R"({"downloaded":500000,"total":500000,"percentage":100.0})");
  const std::vector<std::string> expected = {
      "Iniciando download em streaming de " + server.url("/game/small.pak"),
      "Tamanho total do arquivo: 500000 bytes",
      "Download: 500000/500000 bytes (100.0%)",
      "Download em streaming concluído: 500000 bytes",
  };
  EXPECT_EQ(log_lines(), expected);
}

TEST_F(Downloads, EventsComeOncePerMebibyteOfPiecesPlusTheFinalOne) {
  server.put("/big.pak", pattern(3000000));
  server.set_behaviour("/big.pak", paced(16384, 3));

  // Pieces are 16,384 bytes, so 64 pieces make exactly 1,048,576 and draw no event; 65 pieces,
  // 1,064,960, is the first total past one mebibyte, and 130 pieces, 2,129,920, the next.
  const auto r = streaming("/big.pak", "big.pak");
  ASSERT_TRUE(r.ok) << r.error;
  // 2,113,536 is exactly 1,048,576 above 1,064,960 and does not count.
  const std::vector<json> expected = {progress(1064960, 3000000), progress(2129920, 3000000), progress(3000000, 3000000)};
  EXPECT_EQ(progress_events(), expected);
  const auto lines = log_lines();
  // The two middle events write no log line; only the final progress is logged.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Download: 3000000/3000000 bytes (100.0%)");
  EXPECT_EQ(lines[3], "Download em streaming concluído: 3000000 bytes");
}

// With onProgress false there are no events and no "Download:" line, though the other log lines
// remain.
TEST_F(Downloads, WithoutProgressNoEventsAndNoProgressLines) {
  server.put("/f.bin", pattern(3000000));
  ASSERT_TRUE(streaming("/f.bin", "f.bin", json::object(), false).ok);
  EXPECT_TRUE(bridge.sink().events().empty());
  const std::vector<std::string> expected = {
      "Iniciando download em streaming de " + server.url("/f.bin"),
      "Tamanho total do arquivo: 3000000 bytes",
      "Download em streaming concluído: 3000000 bytes",
  };
  EXPECT_EQ(log_lines(), expected);
}

// With no length the streaming command still writes the whole body and reports total and
// percentage as 0, while the plain command stops after its HEAD request.
TEST_F(Downloads, UnknownSizeStreamsWithZeroTotalButThePlainCommandRefuses) {
  const std::string body = pattern(3000000);
  server.put("/nolen.bin", body);
  server.set_behaviour("/nolen.bin", no_length());

  ASSERT_TRUE(streaming("/nolen.bin", "nolen.bin").ok);
  EXPECT_EQ(read_text(project / "nolen.bin"), body);
  const auto events = progress_events();
  EXPECT_FALSE(events.empty());
  for (const auto& e : events) {
    EXPECT_EQ(e["total"], 0);
    EXPECT_EQ(e["percentage"], 0.0);
  }
  EXPECT_EQ(log_lines()[1], "Tamanho total do arquivo: 0 bytes");

  const auto r = plain("/nolen.bin", "other.bin");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Não foi possível determinar o tamanho do arquivo");
  // One GET in all, the streaming command's: the plain command never asked for the body and
  // created no file.
  EXPECT_EQ(server.request_count("/nolen.bin", "GET"), 1u);  // the streaming one only
  EXPECT_FALSE(fs::exists(project / "other.bin"));
}

TEST_F(Downloads, HeadStatusStopsTheStreamingCommandBeforeAnyGet) {
  struct Case {
    PathBehaviour behaviour;
    std::string error;
  };
  const std::vector<Case> cases = {
      {head_answer(405), "HTTP error: 405 Method Not Allowed"},
      {head_answer(500), "HTTP error: 500 Internal Server Error"},
      {head_answer(599), "HTTP error: 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    // Each status gets its own path so its behaviour cannot leak into another case.
    const std::string path = "/h" + std::to_string(c.behaviour.head_status);
    server.put(path, "content");
    server.set_behaviour(path, c.behaviour);
    write_text(project / "keep.bin", "old");
    const auto r = streaming(path, "keep.bin");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // A HEAD error stops the command before any GET, and the existing destination keeps its old
    // content.
    EXPECT_EQ(server.request_count(path, "GET"), 0u);
    EXPECT_EQ(read_text(project / "keep.bin"), "old");
  }
}

TEST_F(Downloads, PlainCommandIgnoresTheHeadStatus) {
  server.put("/refused-head", pattern(1000));
  server.set_behaviour("/refused-head", head_answer(405));
  // The 405 answer announces an empty body, so the GET goes ahead and the sizes disagree.
  const auto r = plain("/refused-head", "x.bin");
  EXPECT_EQ(r.error, "Tamanho do arquivo baixado (1000) não corresponde ao esperado (0)");
  // Exactly one GET was made despite the 405 answer to HEAD.
  EXPECT_EQ(server.request_count("/refused-head", "GET"), 1u);
}

TEST_F(Downloads, GetErrorLeavesAnExistingDestinationUntouched) {
  server.put("/gone.bin", "x");
  server.set_behaviour("/gone.bin", get_answer(404));
  write_text(project / "dest.bin", "previous");
  // Both commands fail on the 404 before the destination is opened, so "previous" survives each.
  for (const bool streamed : {true, false}) {
    const auto r = streamed ? streaming("/gone.bin", "dest.bin") : plain("/gone.bin", "dest.bin");
    EXPECT_EQ(r.error, "HTTP error: 404 Not Found");
    EXPECT_EQ(read_text(project / "dest.bin"), "previous");
  }
}

TEST_F(Downloads, ShortBodyKeepsThePartialFileAndReportsTheSizes) {
  const std::string body = pattern(500000);
  server.put("/short.bin", body);
  server.set_behaviour("/short.bin", short_body(200000));
  for (const bool streamed : {true, false}) {
    const auto r = streamed ? streaming("/short.bin", "short.bin") : plain("/short.bin", "short.bin");
    // The size check comes after the bytes are written, so the 200,000 received bytes stay on disk
    // for both commands.
    EXPECT_EQ(r.error, "Tamanho do arquivo baixado (200000) não corresponde ao esperado (500000)");
    EXPECT_EQ(read_text(project / "short.bin"), body.substr(0, 200000));
  }
  // The last log line is the plain command's, which logs completion before its size check fails.
  EXPECT_EQ(log_lines().back(), "Download concluído: 200000 bytes");
}

TEST_F(Downloads, DroppedConnectionFailsWhileReceivingAndKeepsThePartialFile) {
  const std::string body = pattern(3000000);
  server.put("/drop.bin", body);
  server.set_behaviour("/drop.bin", dropped_after(100000));

  const auto s = streaming("/drop.bin", "drop.bin");
  EXPECT_TRUE(s.error.starts_with("Erro ao baixar chunk: ")) << s.error;
  const std::string partial = read_text(project / "drop.bin");
  // The partial file holds at most the 100,000 bytes sent before the drop, and they are a prefix
  // of the body.
  EXPECT_LE(partial.size(), 100000u);
  EXPECT_EQ(partial, body.substr(0, partial.size()));

  // The plain command hands back the client's text alone.
  const auto p = plain("/drop.bin", "drop2.bin");
  EXPECT_FALSE(p.ok);
  EXPECT_FALSE(p.error.empty());
  EXPECT_FALSE(p.error.starts_with("Erro")) << p.error;
  // The plain command also leaves its partial file behind.
  EXPECT_TRUE(fs::exists(project / "drop2.bin"));
}

TEST_F(Downloads, HeaderForms) {
  server.put("/h.bin", "abc");
  // Object: only string members, later duplicates (any case) win; other JSON values mean no headers.
  ASSERT_TRUE(streaming("/h.bin", "h.bin", {{"Authorization", "Bearer abc"}, {"X-Count", 3}, {"X-Dup", "1"}, {"x-dup", "2"},
                                             {"Bad Name", "v"}, {"X-Bad-Value", "a\r\nInjected: 1"}})
                  .ok);
  // Both requests, HEAD and GET, must carry the same filtered headers.
  for (const auto& req : server.requests("/h.bin")) {
    EXPECT_EQ(req.header("authorization"), "Bearer abc");
    // Non-string values are dropped, and so is a value with CR LF, so no Injected header reaches
    // the server.
    EXPECT_FALSE(req.header("x-count"));
    EXPECT_FALSE(req.header("injected"));
    EXPECT_FALSE(req.header("x-bad-value"));
    int dups = 0;
    for (const auto& [n, v] : req.headers) {
      if (n == "X-Dup" || n == "x-dup") {
        ++dups;
        EXPECT_EQ(v, "2");
      }
    }
    EXPECT_EQ(dups, 1);
  }
  EXPECT_EQ(server.request_count("/h.bin"), 2u);
  // Null, an array of strings and a bare string all mean no headers, and the download still
  // succeeds.
  for (const json& none : {json(), json::array({"a", "b"}), json("text")}) {
    EXPECT_TRUE(streaming("/h.bin", "h.bin", none).ok) << none.dump();
  }

  // Pairs: sent in order on both requests; a bad one fails the first request.
  ASSERT_TRUE(plain("/h.bin", "p.bin", json::array({json::array({"X-One", "1"}), json::array({"X-Two", "2"})})).ok);
  const auto reqs = server.requests("/h.bin");
  // The last two requests are the plain command's HEAD and GET, both sending the pairs in order.
  for (std::size_t i = reqs.size() - 2; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].header("x-one"), "1");
    EXPECT_EQ(reqs[i].header("x-two"), "2");
  }
  const std::size_t before = server.total_requests();
  // A newline in a value fails the HEAD before anything reaches the server, so the request total
  // does not change.
  const auto bad = plain("/h.bin", "p.bin", json::array({json::array({"X-Bad", "a\nb"})}));
  EXPECT_TRUE(bad.error.starts_with("Erro no HEAD request: ")) << bad.error;
  EXPECT_EQ(server.total_requests(), before);
}

TEST_F(Downloads, DestinationFoldersAreCreated) {
  server.put("/d.bin", "data");
  ASSERT_TRUE(streaming("/d.bin", "a/b/c/d.bin").ok);
  EXPECT_EQ(read_text(project / "a/b/c/d.bin"), "data");
  // The plain command gets an absolute path; the missing x/y folders are created all the same.
  ASSERT_TRUE(plain("/d.bin", (project / "x/y/d.bin").string()).ok);
  EXPECT_EQ(read_text(project / "x/y/d.bin"), "data");

  // A parent that is a file cannot become a folder.
  write_text(project / "file", "f");
  // The parent path holds a file, so folder creation fails with an error whose OS text ends in
  // ")".
  const auto r = streaming("/d.bin", "file/sub/d.bin");
  EXPECT_TRUE(r.error.starts_with("Erro ao criar diretório: ")) << r.error;
  EXPECT_TRUE(r.error.ends_with(")")) << r.error;

  // Both requests are answered before the destination is opened.
  fs::create_directories(project / "folder");
  EXPECT_EQ(streaming("/d.bin", "folder").error, "Erro ao criar arquivo: Is a directory (os error 21)");
  EXPECT_EQ(plain("/d.bin", "folder").error, "Erro ao criar arquivo: Is a directory (os error 21)");
  // Four GETs: the two successful downloads and the two whose destination is a folder, so the case
  // whose parent is a file made no GET.
  EXPECT_EQ(server.request_count("/d.bin", "GET"), 4u);
}

TEST_F(Downloads, UnreachableServerFailsTheHeadRequest) {
  // Nobody listens on this port, so both commands fail at the HEAD request, the error carries the
  // client's text after the prefix, and no file is created.
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/f.bin";
  const auto s = bridge.call("download_file_streaming", {{"url", url}, {"destinationPath", "f.bin"}, {"headers", json::object()}, {"onProgress", true}});
  const auto p = bridge.call("download_file", {{"url", url}, {"path", "f.bin"}, {"headers", json::array()}});
  for (const auto& r : {s, p}) {
    EXPECT_TRUE(r.error.starts_with("Erro no HEAD request: ")) << r.error;
    EXPECT_GT(r.error.size(), std::string("Erro no HEAD request: ").size());
  }
  EXPECT_FALSE(fs::exists(project / "f.bin"));
}

// 1,048,576 is exactly 64 pieces of 16,384, so the plain command reports at each whole mebibyte;
// 1048576 / 3000000 gives 34.95% with two decimals, and the final event's 100.0 is literal.
TEST_F(Downloads, PlainCommandReportsEachWholeMebibyteAndAFinalHundred) {
  server.put("/p.bin", pattern(3000000));
  server.set_behaviour("/p.bin", paced(16384, 1));
  ASSERT_TRUE(plain("/p.bin", "p.bin").ok);
  const std::vector<json> expected = {progress(1048576, 3000000), progress(2097152, 3000000),
                                      {{"downloaded", 3000000}, {"total", 3000000}, {"percentage", 100.0}}};
  EXPECT_EQ(progress_events(), expected);
  const std::vector<std::string> lines = {
      "Iniciando download de " + server.url("/p.bin"),
      "Tamanho total confirmado: 3000000 bytes",
      "Baixado: 1048576/3000000 bytes (34.95%)",
      "Baixado: 2097152/3000000 bytes (69.91%)",
      "Download concluído: 3000000 bytes",
  };
  EXPECT_EQ(log_lines(), lines);
}

TEST_F(Downloads, HundredDownloadsAtOnceAllSettleWithTheirOwnFiles) {
  constexpr int kCount = 100;
  // Sizes of 200,000 + i × 997 bytes with seed i give each file distinct content, the largest
  // 298,703 bytes.
  for (int i = 0; i < kCount; ++i) server.put("/many/" + std::to_string(i), pattern(200000 + static_cast<std::size_t>(i) * 997, i));
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < kCount; ++i) {
    // All hundred are sent before any is awaited, so they run at once.
    ids.push_back(bridge.send("download_file_streaming", {{"url", server.url("/many/" + std::to_string(i))},
                                                          {"destinationPath", "many/" + std::to_string(i)},
                                                          {"headers", json::object()},
                                                          {"onProgress", true}}));
  }
  // Other commands are answered while the downloads run.
  EXPECT_TRUE(bridge.call("log_message", {{"message", "meanwhile"}}).ok);
  for (int i = 0; i < kCount; ++i) {
    const auto r = bridge.wait(ids[static_cast<std::size_t>(i)], std::chrono::seconds(120));
    ASSERT_TRUE(r.ok) << i << ": " << r.error;
    EXPECT_EQ(read_text(project / ("many/" + std::to_string(i))), pattern(200000 + static_cast<std::size_t>(i) * 997, i)) << i;
  }
  // Every file is under a mebibyte, so each gives only its final event: a hundred in all.
  EXPECT_EQ(progress_events().size(), static_cast<std::size_t>(kCount));
}

TEST_F(Downloads, StalledDownloadHoldsUpNoOther) {
  server.put("/stall.bin", pattern(100000));
  server.set_behaviour("/stall.bin", stalled_after(5000));
  server.put("/ok.bin", pattern(300000));
  const auto stalled = bridge.send("download_file_streaming",
                                   {{"url", server.url("/stall.bin")}, {"destinationPath", "stall.bin"}, {"headers", json::object()}, {"onProgress", true}});
  while (server.bytes_served("/stall.bin") < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  EXPECT_TRUE(streaming("/ok.bin", "ok.bin").ok);
  EXPECT_EQ(read_text(project / "ok.bin"), pattern(300000));
  // The other download finished while the stalled one is still unsettled.
  EXPECT_FALSE(bridge.sink().settled(stalled));

  // The server going away ends the stalled one with a receive error; what arrived stays.
  server.stop();
  const auto r = bridge.wait(stalled);
  EXPECT_TRUE(r.error.starts_with("Erro ao baixar chunk: ")) << r.error;
  EXPECT_EQ(read_text(project / "stall.bin"), pattern(100000).substr(0, 5000));
}

}  // namespace
}  // namespace updater::test
