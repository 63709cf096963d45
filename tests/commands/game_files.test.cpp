// The commands that write and check game files against their manifest entries (download_verified,
// patch_file, check_files, get_free_space), over a real HTTP server on loopback that misbehaves per path.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "commands/command_test_support.h"
#include "platform/http_meter.h"
#include "support/child_process.h"
#include "support/reference_sha256.h"
#include "support/scoped_file_server.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// One loopback file server shared by every test in this file; each test puts its own paths on it.
ScopedFileServer* const kFiles = add_scoped_file_server("updater-game-files");

class GameFiles : public ::testing::Test {
 protected:
  TempProject project;
  FileServer& server = kFiles->server();
  BridgeHarness bridge;
  // 300000 bytes from seed 11, the same in every test.
  const std::string body = as_text(seeded_bytes(300000, 11));

  // The declared size and digest come from content, which may differ from what the server serves,
  // and that is how tests force a mismatch. onProgress true makes progress events reach the sink.
  Settlement download(const std::string& served_path, const std::string& dest, const std::string& content) {
    return bridge.call("download_verified", {{"url", server.url(served_path)},
                                             {"destinationPath", dest},
                                             {"headers", {{"Authorization", "Bearer t"}}},
                                             {"size", content.size()},
                                             {"hash", reference_sha256(content)},
                                             {"onProgress", true}});
  }
  // [[offset, size, hash, url]] for the chunks of `content` (of `chunk` bytes) at the given indexes.
  json patch_orders(const std::string& served_path, const std::string& content, std::size_t chunk, std::vector<std::size_t> indexes) {
    json out = json::array();
    for (const auto i : indexes) {
      const std::string piece = content.substr(i * chunk, chunk);
      // With chunk 100000, index 1 gives offset 100000 and size 100000. A last chunk can be
      // shorter, because substr stops at the end.
      out.push_back({i * chunk, piece.size(), reference_sha256(piece), server.url(served_path)});
    }
    return out;
  }
  Settlement patch(const std::string& path, const std::string& content, const json& chunks) {
    // size and hash describe the whole file as it must read after patching.
    return bridge.call("patch_file", {{"path", path}, {"size", content.size()}, {"hash", reference_sha256(content)}, {"chunks", chunks}, {"headers", json::object()}});
  }
};

TEST_F(GameFiles, VerifiedDownloadLandsOnlyWhenItMatches) {
  server.put("/good.pak", body);
  ASSERT_TRUE(download("/good.pak", "data/good.pak", body).ok);
  EXPECT_TRUE(read_text(project / "data/good.pak") == body);
  // The .part file used while downloading is gone once the file lands.
  EXPECT_FALSE(fs::exists(project / "data/good.pak.part"));

  // Right size, wrong bytes: an error naming both digests, and the file that was there stays.
  std::string wrong = body;
  // Changes one byte, so the size still matches and only the digest differs.
  wrong[1000] ^= 0x55;
  server.put("/wrong.pak", wrong);
  write_text(project / "old.pak", "old content");
  const auto r = download("/wrong.pak", "old.pak", body);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Hash do arquivo baixado não corresponde ao esperado. Esperado: " + reference_sha256(body) + ", Recebido: " + reference_sha256(wrong));
  EXPECT_EQ(read_text(project / "old.pak"), "old content");
  // The mismatched part is deleted too, not kept for a later resume.
  EXPECT_FALSE(fs::exists(project / "old.pak.part"));

  PathBehaviour failing;
  failing.get_status = 500;
  server.put("/fails.pak", body);
  server.set_behaviour("/fails.pak", failing);
  // The status and its reason phrase are reported as they came, and old.pak is untouched.
  EXPECT_EQ(download("/fails.pak", "old.pak", body).error, "HTTP error: 500 Internal Server Error");
  EXPECT_EQ(read_text(project / "old.pak"), "old content");

  // More bytes than the manifest says: stopped, nothing kept.
  server.put("/long.pak", body + "tail");
  // body plus "tail" is 4 bytes over the declared size; the download stops and its part is
  // removed.
  EXPECT_EQ(download("/long.pak", "long.pak", body).error.rfind("Tamanho do arquivo baixado", 0), 0u);
  EXPECT_FALSE(fs::exists(project / "long.pak.part"));
}

TEST_F(GameFiles, DownloadOfManyFilesAnswersForEachInOrderAndCountsTheirBytesAsOne) {
  const std::string small = body.substr(0, 1000);
  std::string wrong = body;
  wrong[7] ^= 1;
  server.put("/m/a.pak", body);
  server.put("/m/b.pak", wrong);
  server.put("/m/c.pak", small);
  server.put("/m/empty.pak", "");
  server.put("/m/drop.pak", body);
  PathBehaviour dropping;
  dropping.drop_after = 120000;
  server.set_behaviour("/m/drop.pak", dropping);
  write_text(project / "b.pak", "old content");
  const auto entry = [&](const std::string& served, const std::string& dest, const std::string& content) {
    return json{{"url", server.url(served)}, {"destinationPath", dest}, {"size", content.size()}, {"hash", reference_sha256(content)}};
  };
  // Six entries. a and c must land; b has the wrong bytes; missing is 404; empty is zero bytes;
  // drop is cut after 120000 bytes.
  const json files = {entry("/m/a.pak", "m/a.pak", body), entry("/m/b.pak", "b.pak", body), entry("/m/missing.pak", "m/x.pak", small),
                      entry("/m/c.pak", "m/c.pak", small), entry("/m/empty.pak", "m/empty.pak", ""), entry("/m/drop.pak", "m/drop.pak", body)};
  const auto r = bridge.call("download_files_verified", {{"files", files}, {"headers", {{"Authorization", "Bearer t"}}}, {"onProgress", true}});
  ASSERT_TRUE(r.ok) << r.error;
  // One answer per entry, in entry order: null for success, the error text otherwise.
  ASSERT_EQ(r.value.size(), 6u);
  EXPECT_TRUE(r.value[0].is_null());
  EXPECT_EQ(r.value[1], "Hash do arquivo baixado não corresponde ao esperado. Esperado: " + reference_sha256(body) + ", Recebido: " + reference_sha256(wrong));
  EXPECT_EQ(r.value[2], "HTTP error: 404 Not Found");
  EXPECT_TRUE(r.value[3].is_null());
  EXPECT_TRUE(r.value[4].is_null());
  EXPECT_FALSE(r.value[5].is_null());
  EXPECT_TRUE(read_text(project / "m/a.pak") == body);
  EXPECT_EQ(read_text(project / "b.pak"), "old content");
  EXPECT_EQ(read_text(project / "m/c.pak"), small);
  // A zero-byte file still lands as an empty file.
  EXPECT_TRUE(fs::exists(project / "m/empty.pak"));
  EXPECT_FALSE(fs::exists(project / "m/x.pak"));
  // The shared headers reach the requests.
  EXPECT_EQ(server.requests("/m/a.pak").front().header("Authorization"), std::optional<std::string>("Bearer t"));

  // The call's last figure is the bytes on disk: the files that arrived and the part the dropped one
  // kept for its next attempt (the file whose hash failed lost its part). A file that failed is told
  // in a report of its own, without "batch", with what it keeps.
  const auto events = bridge.sink().events();
  ASSERT_FALSE(events.empty());
  // The batch total is the sum of declared sizes: a, b and drop are 300000 each, missing and c are
  // 1000 each, empty is 0, so 902000.
  const std::uint64_t total = 3 * body.size() + 2 * small.size();
  for (const auto& e : events) {
    if (e.payload.contains("batch")) {
      EXPECT_EQ(e.payload["total"], total);
    }
  }
  // 300000 (a) + 1000 (c) + 120000 (drop's part) = 421000.
  EXPECT_EQ(events.back().payload["downloaded"], body.size() + small.size() + 120000);
  EXPECT_EQ(fs::file_size(project / "m/drop.pak.part"), 120000u);
  // Finds the last event for a file that has no "batch" key.
  const auto failed_report = [&](const std::string& file) {
    json found;
    for (const auto& e : events) {
      if (!e.payload.contains("batch") && e.payload.value("file", "") == file) found = e.payload;
    }
    return found;
  };
  EXPECT_EQ(failed_report("m/drop.pak")["fileDownloaded"], 120000u);
  EXPECT_EQ(failed_report("m/drop.pak")["fileSize"], body.size());
  EXPECT_EQ(failed_report("b.pak")["fileDownloaded"], 0u);
  // A file that arrived gets no such report.
  EXPECT_TRUE(failed_report("m/a.pak").is_null());

  // An entry lacking any of its four keys is refused while the arguments are decoded.
  EXPECT_EQ(bridge.call("download_files_verified", {{"files", {{{"url", "x"}}}}, {"headers", json::object()}, {"onProgress", false}}).error,
            "invalid args `files` for command `download_files_verified`: invalid value: map, expected {url, destinationPath, size, hash}");
}

TEST_F(GameFiles, DroppedDownloadContinuesWithRangeAndRestartsWhenRangesAreRefused) {
  server.put("/big.pak", body);
  PathBehaviour dropping;
  dropping.drop_after = 120000;
  server.set_behaviour("/big.pak", dropping);
  // The connection drops at 120000 bytes: the part keeps exactly that much and no final file
  // appears.
  ASSERT_FALSE(download("/big.pak", "big.pak", body).ok);
  EXPECT_EQ(fs::file_size(project / "big.pak.part"), 120000u);
  EXPECT_FALSE(fs::exists(project / "big.pak"));

  server.set_behaviour("/big.pak", PathBehaviour{});
  ASSERT_TRUE(download("/big.pak", "big.pak", body).ok);
  EXPECT_TRUE(read_text(project / "big.pak") == body);
  const auto requests = server.requests("/big.pak");
  ASSERT_EQ(requests.size(), 2u);
  // The retry asks only for what the part lacks.
  EXPECT_EQ(requests[1].header("Range"), std::optional<std::string>("bytes=120000-"));
  // Each byte is served once in total: 120000 on the first request, 180000 on the second.
  EXPECT_EQ(server.bytes_served("/big.pak"), 120000u + (body.size() - 120000u));

  // A server that answers a range with the whole file: the part starts over and still verifies.
  write_text(project / "again.pak.part", body.substr(0, 5000));
  // Ignores Range and answers 200 with the whole body. If the command appended it to the 5000-byte
  // part, the result would be 305000 bytes and fail.
  server.set_handler("/again.pak", [&](const ServedRequest&) { return HandlerReply{200, {}, body}; });
  ASSERT_TRUE(download("/again.pak", "again.pak", body).ok);
  EXPECT_TRUE(read_text(project / "again.pak") == body);
}

TEST_F(GameFiles, PausedDownloadWaitsAndResumesFromItsPartAndTheControlsAreKept) {
  // The controls are the process's: whatever happens here, the next test finds none.
  struct Reset {
    // The meter is shared by the process. Resetting it in a destructor also runs when an assertion
    // leaves the test early.
    ~Reset() {
      platform::HttpMeter::shared().set_paused(false);
      platform::HttpMeter::shared().set_rate(0);
    }
  } reset;
  // 1500000 bytes at 1000000 bytes per second take about 1.5 s, which leaves time to pause part
  // way.
  const std::string big = as_text(seeded_bytes(1500000, 5));
  server.put("/slow.pak", big);
  const fs::path part = project / "slow.pak.part";
  // Slow enough to be paused part way.
  ASSERT_TRUE(bridge.call("set_download_limit", {{"bytesPerSecond", 1000000}}).ok);
  // send returns at once with an id; bridge.wait(id) collects the result later.
  const auto id = bridge.send("download_verified", {{"url", server.url("/slow.pak")}, {"destinationPath", "slow.pak"}, {"headers", json::object()},
                                                     {"size", big.size()}, {"hash", reference_sha256(big)}, {"onProgress", false}});
  // Polls for at most 500 × 10 ms = 5 s until more than 300000 bytes are in the part.
  for (int i = 0; i < 500 && !(fs::exists(part) && fs::file_size(part) > 300000); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(bridge.call("set_downloads_paused", {{"paused", true}}).ok);
  // The first 300 ms let bytes already in flight settle before the size is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto kept = fs::file_size(part);
  ASSERT_LT(kept, big.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fs::file_size(part), kept) << "nothing arrives while paused";
  const json controls = {{"bytesPerSecond", 1000000}, {"paused", true}};
  EXPECT_EQ(bridge.call("get_download_controls").value, controls);
  // The controls are also saved under .appconfig in the project.
  EXPECT_EQ(json::parse(read_text(project / ".appconfig" / "download-controls.json")), controls);

  // The limit is cleared before resuming, so the rest arrives quickly.
  ASSERT_TRUE(bridge.call("set_download_limit", {{"bytesPerSecond", 0}}).ok);
  ASSERT_TRUE(bridge.call("set_downloads_paused", {{"paused", false}}).ok);
  const auto r = bridge.wait(id);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(read_text(project / "slow.pak") == big);
  const auto requests = server.requests("/slow.pak");
  ASSERT_EQ(requests.size(), 2u);
  // The resumed request starts exactly where the part stopped.
  EXPECT_EQ(requests[1].header("Range"), std::optional<std::string>("bytes=" + std::to_string(kept) + "-"));
}

TEST_F(GameFiles, PausedDownloadsEndWithTheirPartsKeptWhenTheHostCloses) {
  // The host itself (the headless driver), paused since its last run, with a part that run left:
  // when its input ends it must exit rather than wait for a resume that cannot come.
  const std::string big = as_text(seeded_bytes(1500000, 6));
  server.put("/left.pak", big);
  // The host reads this saved state at start, so it begins paused.
  write_text(project / ".appconfig" / "download-controls.json", R"({"bytesPerSecond": 0, "paused": true})");
  write_text(project / "left.pak.part", big.substr(0, 400000));
  // One request line for the driver: the command, the callback and error ids, and the command's
  // arguments.
  json request = {{"cmd", "download_files_verified"},
                  {"callback", 2},
                  {"error", 3},
                  {"files", {{{"url", server.url("/left.pak")}, {"destinationPath", "left.pak"}, {"size", big.size()}, {"hash", reference_sha256(big)}}}},
                  {"headers", json::object()},
                  {"onProgress", false}};
  // Input ends after that one line; a run still going after 20 s is killed.
  const auto run = run_child(UPDATER_BRIDGE_EXE, {}, project.dir(), request.dump() + "\n", {}, std::chrono::seconds(20));
  EXPECT_EQ(run.exit_status, 0) << "the host did not end (-1: killed after the time limit)";
  EXPECT_NE(run.out.find("Download pausado interrompido: o launcher foi fechado"), std::string::npos) << run.out;
  EXPECT_TRUE(read_text(project / "left.pak.part") == big.substr(0, 400000));
  EXPECT_FALSE(fs::exists(project / "left.pak"));
  // Paused from the start, the host never contacted the server, and the part keeps its 400000
  // bytes.
  EXPECT_TRUE(server.requests("/left.pak").empty());
}

TEST_F(GameFiles, FullDiskIsToldApartFromOtherWriteFailures) {
  server.put("/full-source.pak", body);
  // Every write into the part reaches a device that is always full.
  fs::create_symlink("/dev/full", project / "full.pak.part");
  // The part links to /dev/full, so every write into it fails for lack of space, which has its own
  // message.
  const auto r = download("/full-source.pak", "full.pak", body);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Espaço em disco insuficiente para gravar ", 0), 0u) << r.error;
  EXPECT_FALSE(fs::exists(project / "full.pak"));

  // A path whose folders do not exist yet still gets a positive answer.
  const auto space = bridge.call("get_free_space", {{"path", (project / "not/yet/made").string()}});
  ASSERT_TRUE(space.ok) << space.error;
  EXPECT_GT(space.value.get<std::uint64_t>(), 0u);
}

TEST_F(GameFiles, PatchWritesCheckedChunksAndLeavesTheFileAloneOnAnyFailure) {
  constexpr std::size_t chunk = 100000;
  server.put("/p.pak", body);
  std::string local = body;
  // Byte 100007 differs, which lies in chunk 1.
  local[chunk + 7] ^= 0x11;
  write_text(project / "p.pak", local);

  const auto ok = patch("p.pak", body, patch_orders("/p.pak", body, chunk, {1}));
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value["error"], json(nullptr));
  EXPECT_EQ(ok.value["finalHash"], json(reference_sha256(body)));
  // One digest per chunk written, in order.
  EXPECT_EQ(ok.value["chunks"], json::array({reference_sha256(body.substr(chunk, chunk))}));
  EXPECT_TRUE(read_text(project / "p.pak") == body);
  // The range end is inclusive: 100000-199999 covers 100000 bytes.
  EXPECT_EQ(server.requests("/p.pak").at(0).header("Range"), std::optional<std::string>("bytes=100000-199999"));

  struct Case {
    const char* name;
    PathBehaviour behaviour;
    std::string served;
    std::string error_start;
  };
  PathBehaviour failing;
  failing.get_status = 500;
  std::string wrong = body;
  wrong[chunk + 3] ^= 0x22;
  // A chunk that fails still lets the call succeed; the failure is in value["error"]. The file
  // stays as it was and no .patch file remains.
  const std::vector<Case> cases = {
      {"chunk request answered 500", failing, body, "HTTP error! status: 500"},
      {"chunk bytes that never match", {}, wrong, "Hash do chunk não corresponde ao esperado. Esperado: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.put("/q.pak", c.served);
    server.set_behaviour("/q.pak", c.behaviour);
    write_text(project / "q.pak", local);
    const auto r = patch("q.pak", body, patch_orders("/q.pak", body, chunk, {1}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["error"].get<std::string>().rfind(c.error_start, 0), 0u) << r.value.dump();
    EXPECT_TRUE(read_text(project / "q.pak") == local);
    EXPECT_FALSE(fs::exists(project / "q.pak.patch"));
  }

  // Every chunk fetched fine but the file still differs elsewhere: the whole digest refuses it.
  std::string twice = local;
  // Byte 5 lies in chunk 0, which is not patched, so the final digest check refuses the result.
  twice[5] ^= 0x33;
  write_text(project / "p.pak", twice);
  const auto r = patch("p.pak", body, patch_orders("/p.pak", body, chunk, {1}));
  EXPECT_EQ(r.value["error"].get<std::string>().rfind("Hash do arquivo atualizado não corresponde ao esperado.", 0), 0u);
  EXPECT_TRUE(read_text(project / "p.pak") == twice);
}

// A check_files entry for `content` cut in chunks of `chunk` bytes.
json check_entry(const std::string& path, const std::string& content, std::size_t chunk) {
  // For 300000 bytes in chunks of 100000: offsets 0, 100000 and 200000. substr shortens a last
  // partial chunk.
  json chunks = json::array();
  for (std::size_t off = 0; off < content.size(); off += chunk) {
    const std::string piece = content.substr(off, chunk);
    chunks.push_back({off, piece.size(), reference_sha256(piece)});
  }
  return json{{"path", path}, {"hash", reference_sha256(content)}, {"chunks", chunks}};
}

TEST_F(GameFiles, CheckFilesReportsEachEntryInOneCall) {
  constexpr std::size_t chunk = 100000;
  const auto entry = [](const std::string& path, const std::string& content) { return check_entry(path, content, chunk); };
  std::string changed = body;
  // Byte 200001 changes, which lies in chunk 2.
  changed[2 * chunk + 1] ^= 1;
  write_text(project / "same.pak", body);
  write_text(project / "changed.pak", changed);
  write_text(project / "short.pak", body.substr(0, 150000));
  write_text(project / "empty", "");

  const auto r = bridge.call("check_files", {{"files", json::array({entry("same.pak", body), entry("changed.pak", body), entry("short.pak", body),
                                                                     entry("missing.pak", body), entry("empty", "")})}});
  ASSERT_TRUE(r.ok) << r.error;
  const json& v = r.value;
  EXPECT_EQ(v[0], (json{{"exists", true}, {"size", body.size()}, {"hash", reference_sha256(body)}, {"modified", json::array()}}));
  EXPECT_EQ(v[1]["hash"], json(reference_sha256(changed)));
  // A changed chunk is reported with the digest of the bytes on disk.
  EXPECT_EQ(v[1]["modified"], json::array({{{"index", 2}, {"hash", reference_sha256(changed.substr(2 * chunk, chunk))}}}));
  // At 150000 bytes, chunk 1 is partial and hashed as its 50000 bytes; chunk 2, at offset 200000,
  // lies past the end and gets an error.
  EXPECT_EQ(v[2]["modified"], json::array({{{"index", 1}, {"hash", reference_sha256(body.substr(chunk, 50000))}},
                                           {{"index", 2}, {"error", "Invalid offset 200000 for file size 150000"}}}));
  // A missing file has exists false, null size and hash, and no chunks.
  EXPECT_EQ(v[3], (json{{"exists", false}, {"size", nullptr}, {"hash", nullptr}, {"modified", json::array()}}));
  EXPECT_EQ(v[4], (json{{"exists", true}, {"size", 0}, {"hash", reference_sha256("")}, {"modified", json::array()}}));
}

// Files of many chunks are checked in segments on several threads: each outcome must read as the
// single pass's would.
TEST_F(GameFiles, CheckFilesOfLargeFilesMatchesTheSinglePass) {
  // Chunks of 1 MiB; 18 full chunks plus 12345 bytes give indexes 0 to 18.
  constexpr std::size_t chunk = 1 << 20;
  const std::string large = as_text(seeded_bytes(18 * chunk + 12345, 12));
  std::string changed = large;
  // One change in chunk 9 and one in the short last chunk 18.
  changed[9 * chunk + 7] ^= 1;
  changed[18 * chunk + 2] ^= 1;
  // 17 × 1048576 + 100 = 17825892 bytes, so chunk 17 is partial and chunk 18, at 18874368, lies
  // past the end.
  const std::string cut = large.substr(0, 17 * chunk + 100);
  write_text(project / "same.pak", large);
  write_text(project / "changed.pak", changed);
  write_text(project / "cut.pak", cut);
  // The extra 4 bytes fall in no chunk: the whole digest differs, but no chunk is listed as
  // modified.
  write_text(project / "long.pak", large + "tail");

  const auto entry = [&](const std::string& path) { return check_entry(path, large, chunk); };
  const auto r = bridge.call("check_files", {{"files", json::array({entry("same.pak"), entry("changed.pak"), entry("cut.pak"), entry("long.pak"),
                                                                     entry("missing.pak")})}});
  ASSERT_TRUE(r.ok) << r.error;
  const json& v = r.value;
  EXPECT_EQ(v[0], (json{{"exists", true}, {"size", large.size()}, {"hash", reference_sha256(large)}, {"modified", json::array()}}));
  EXPECT_EQ(v[1], (json{{"exists", true},
                        {"size", large.size()},
                        {"hash", reference_sha256(changed)},
                        {"modified", json::array({{{"index", 9}, {"hash", reference_sha256(changed.substr(9 * chunk, chunk))}},
                                                  {{"index", 18}, {"hash", reference_sha256(changed.substr(18 * chunk))}}})}}));
  EXPECT_EQ(v[2], (json{{"exists", true},
                        {"size", cut.size()},
                        {"hash", reference_sha256(cut)},
                        {"modified", json::array({{{"index", 17}, {"hash", reference_sha256(cut.substr(17 * chunk))}},
                                                  {{"index", 18}, {"error", "Invalid offset 18874368 for file size 17825892"}}})}}));
  EXPECT_EQ(v[3], (json{{"exists", true}, {"size", large.size() + 4}, {"hash", reference_sha256(large + "tail")}, {"modified", json::array()}}));
  EXPECT_EQ(v[4], (json{{"exists", false}, {"size", nullptr}, {"hash", nullptr}, {"modified", json::array()}}));
}

}  // namespace
}  // namespace updater::test
