// patch_file_delta over a real HTTP server on loopback: the five kinds of change rebuilt from the
// installed file plus few range requests, and every hostile answer leaving the installed file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "commands/command_test_support.h"
#include "manifest_builder.h"
#include "patch/format/chunk_index.h"
#include "platform/http_meter.h"
#include "support/patch_cases.h"
#include "support/reference_sha256.h"
#include "support/scoped_file_server.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// One server shared by every test in this file, so a test that changes what a path serves (such as
// /good) must put or reset it itself rather than rely on a fresh server.
ScopedFileServer* const kFiles = add_scoped_file_server("updater-delta-patch");

// The average coarse chunk size, 65,536 bytes, handed to coarse_params when publish hashes a new
// version; the manifest chunks the patch command rebuilds come from this setting.
constexpr std::uint64_t kCoarseAverage = 65536;

// Each test gets a fresh temporary project and bridge, while the file server is the shared one
// above.
class DeltaPatch : public ::testing::Test {
 protected:
  TempProject project;
  FileServer& server = kFiles->server();
  BridgeHarness bridge;
  // 2u << 20 is 2,097,152 bytes built from seed 17; install writes these as the installed file,
  // and every new version here is derived from them.
  const std::vector<std::uint8_t> old_bytes = patch_case_bytes(2u << 20, 17);

  // The new version served at /<name>, its index at /<name>.cdcidx; the manifest entry's chunks and
  // index member. `index` replaces the index's bytes as served (and named) when given.
  struct Published {
    // The manifest entry hash_file produced: size, whole-file hash, coarse chunks and the bytes of
    // the chunk index.
    manifest_builder::FileEntry entry;
    // The coarse chunks as [offset, size, hash] triples, the form patch_file_delta takes in its
    // chunks member.
    json chunks = json::array();
    // The index member sent to the command: where the index is served, its size and the SHA-256 of
    // the bytes actually served.
    json index;
  };
  // hash_file reads from disk, so the bytes are staged under .staged, hashed with the coarse
  // parameters, and the staged copy is removed before the new version is served.
  Published publish(const std::string& name, const std::vector<std::uint8_t>& bytes,
                    std::optional<std::vector<std::uint8_t>> index = std::nullopt) {
    const fs::path staged = project / ".staged" / name;
    write_text(staged, as_text(bytes));
    Published out;
    out.entry = manifest_builder::hash_file(staged, name, manifest_builder::coarse_params(kCoarseAverage), true);
    fs::remove(staged);
    for (const auto& c : out.entry.chunks) out.chunks.push_back({c.offset, c.size, c.hash});
    // A replacement index is what gets served, sized and hashed, so the index member stays
    // consistent with the served bytes even when those bytes differ from what hash_file built;
    // this is how a malformed index passes the hash check.
    const auto& served_index = index ? *index : out.entry.index;
    server.put("/" + name, as_text(bytes));
    server.put("/" + name + ".cdcidx", as_text(served_index));
    out.index = {{"url", server.url("/" + name + ".cdcidx")}, {"size", served_index.size()},
                 {"hash", reference_sha256(as_text(served_index))}};
    return out;
  }

  // An empty source patches in place; a different source rebuilds path from another installed
  // file. The bearer header lets tests check that range requests carry the caller's headers.
  Settlement patch(const std::string& path, const std::string& name, const Published& p, const json& index,
                   const std::string& source = "") {
    return bridge.call("patch_file_delta", {{"path", path},
                                            {"source", source.empty() ? path : source},
                                            {"size", p.entry.size},
                                            {"hash", p.entry.hash},
                                            {"chunks", p.chunks},
                                            {"index", index},
                                            {"url", server.url("/" + name)},
                                            {"headers", {{"Authorization", "Bearer t"}}},
                                            {"onProgress", true}});
  }

  // Writes the 2 MiB old bytes as the installed file at path, overwriting any earlier run of the
  // loop.
  void install(const std::string& path) { write_text(project / path, as_text(old_bytes)); }
};

TEST_F(DeltaPatch, EachKindOfChangeIsRebuiltFromTheInstalledFileAndFewRanges) {
  // The bytes that changed (for the reordering, the 31 places where two members now meet), plus 16 KiB
  // for each place a change touches.
  const std::map<std::string, std::uint64_t> budget = {
      {"append", old_bytes.size() / 75 + 16384}, {"insert", 4096 + 16384},     {"scattered", 32 * (4096 + 16384)},
      {"region", old_bytes.size() / 24 + 16384}, {"reorder", 31 * 16384}};
  // Each case's new version is made from the installed bytes with seed 3 and published under the
  // case's name.
  for (const auto& c : patch_cases()) {
    SCOPED_TRACE(c.name);
    // Cleared per case so the log line searched for below can only come from this case's patch.
    clear_log();
    const std::string path = std::string("data/") + c.name + ".pck";
    install(path);
    const auto fresh = c.make(old_bytes, 3);
    const auto published = publish(c.name, fresh);
    const auto r = patch(path, c.name, published, published.index);
    // ok only says the bridge call settled; patch failures arrive as a string in value.error, so
    // both are checked.
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.value["error"].is_null()) << r.value["error"];
    EXPECT_TRUE(read_text(project / path) == as_text(fresh));
    // The work file beside the target must be gone once the patch succeeds.
    EXPECT_FALSE(fs::exists(project / (path + ".patch")));

    // Every byte of the new file came either from the installed file or from the network, and the
    // counts the command reports must equal what the server counted on the data path and the index
    // path.
    const std::uint64_t local = r.value["localBytes"], network = r.value["networkBytes"], index = r.value["indexBytes"];
    EXPECT_EQ(local + network, fresh.size());
    EXPECT_EQ(network, server.bytes_served("/" + std::string(c.name)));
    EXPECT_EQ(index, server.bytes_served("/" + std::string(c.name) + ".cdcidx"));
    // What travels is the change and a few small chunks around each place it touches.
    EXPECT_LE(network, budget.at(c.name)) << network;
    // The index must stay under 0.3% of the file, about 6,291 bytes for a 2,097,152-byte version.
    EXPECT_LT(index, fresh.size() * 3 / 1000);
    EXPECT_LE(r.value["requests"].get<std::size_t>(), 40u);
    // The first request on the data path must have carried the Authorization header given to the
    // command.
    EXPECT_EQ(server.requests("/" + std::string(c.name)).front().header("Authorization"), std::optional<std::string>("Bearer t"));
    const auto log = log_messages();
    // Only the start of the log line is fixed; rfind(line, 0) == 0 tests that a message begins
    // with it, since the message goes on after the index bytes.
    const std::string line = "Correção por índice de " + path + ": " + std::to_string(local) + " bytes da instalação, " +
                             std::to_string(network) + " bytes da rede (" + std::to_string(index) + " bytes do índice, ";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; })) << line;
  }
}

TEST_F(DeltaPatch, HostileAnswersLeaveTheInstalledFileAsItWas) {
  auto fresh = patch_cases()[1].make(old_bytes, 9);  // an insertion near the start
  const auto good = publish("good", fresh);

  // setup runs right before the patch, may change what the server answers, and returns the index
  // member to send; error_start is the prefix value.error must begin with.
  struct Case {
    const char* name;
    std::function<json()> setup;  // serves what the case needs, answers the index member to send
    const char* error_start;
  };
  const std::vector<Case> cases = {
      {"index whose hash differs from the manifest's", [&] {
         json index = good.index;
         // A hash other than the served index's, so the manifest check fails.
         index["hash"] = std::string(64, '0');
         return index;
       }, "Hash do índice não corresponde ao manifesto"},
      {"index whose chunks run past the file", [&] {
         // A well-formed index, rightly hashed, whose fine chunks add up to more than their manifest chunks.
         auto bytes = good.entry.index;
         // Starting past the header, which grows with the chunk count, each index entry's first
         // byte is raised by one (wrapping at 255); publish then serves and hashes these bytes
         // under /past-end.cdcidx, so only the structure check can catch them.
         for (std::size_t at = patch::index_header_bytes(good.entry.chunks.size()); at < bytes.size(); at += patch::kIndexEntryBytes) {
           bytes[at] = static_cast<std::uint8_t>(bytes[at] + 1);
         }
         return publish("past-end", fresh, bytes).index;
       }, "índice inválido no chunk "},
      {"ranges answered with wrong bytes", [&] {
         // Every 1000th byte is XORed with 0x5a and served at /good, so ranges return bytes whose
         // hashes do not match; the index is still the good one.
         auto wrong = fresh;
         for (std::size_t i = 0; i < wrong.size(); i += 1000) wrong[i] ^= 0x5a;
         server.put("/good", as_text(wrong));
         return good.index;
       }, "chunk "},
      {"a server that ignores ranges", [&] {
         // The previous case left corrupted bytes at /good, so the right body is restored, and the
         // handler answers 200 with the whole file whatever Range asked.
         server.put("/good", as_text(fresh));
         server.set_handler("/good", [&](const ServedRequest&) { return HandlerReply{200, {}, as_text(fresh)}; });
         return good.index;
       }, "o servidor não respondeu o intervalo pedido"},
      {"the connection cut mid-range", [&] {
         // Clearing the handler from the previous case lets the cut behaviour apply: the
         // connection drops after 100 bytes.
         server.set_handler("/good", {});
         PathBehaviour cut;
         cut.drop_after = 100;
         server.set_behaviour("/good", cut);
         return good.index;
       }, "Erro ao baixar chunk: "},
  };
  // Each case starts from a freshly installed file, so a case that wrongly wrote to it cannot hide
  // behind an earlier one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install("data/a.pck");
    const json index = c.setup();
    const auto r = patch("data/a.pck", "good", good, index);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.value["error"].is_string());
    EXPECT_EQ(r.value["error"].get<std::string>().rfind(c.error_start, 0), 0u) << r.value["error"];
    // Whatever failed, the installed bytes are unchanged and no .patch work file remains.
    EXPECT_TRUE(read_text(project / "data/a.pck") == as_text(old_bytes));
    EXPECT_FALSE(fs::exists(project / "data/a.pck.patch"));
  }
}

TEST_F(DeltaPatch, AMovedFileIsCopiedAndANewOneIsLeftToTheWholeDownload) {
  install("old/place.pck");
  const auto same = publish("moved", old_bytes);
  // No index needed: the installed file under its old name holds every chunk.
  auto r = patch("new/place.pck", "moved", same, nullptr, "old/place.pck");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.value["error"].is_null()) << r.value["error"];
  // Every byte came from the installed file under its old name, none from the network.
  EXPECT_EQ(r.value["localBytes"], old_bytes.size());
  EXPECT_EQ(r.value["networkBytes"], 0);
  EXPECT_TRUE(read_text(project / "new/place.pck") == as_text(old_bytes));
  EXPECT_EQ(server.bytes_served("/moved"), 0u);

  // Nothing in common: fetching the whole file costs less, so nothing is fetched here.
  const auto other = publish("other", patch_case_bytes(old_bytes.size(), 1234));
  // A version made from seed 1234 shares no chunks with the installed file, and it is patched in
  // place.
  r = patch("old/place.pck", "other", other, other.index);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["error"].get<std::string>().rfind("baixar o arquivo completo custa menos", 0), 0u) << r.value["error"];
  // The refusal comes before any range request, so /other serves nothing and the installed file
  // stays as it was.
  EXPECT_EQ(server.bytes_served("/other"), 0u);
  EXPECT_TRUE(read_text(project / "old/place.pck") == as_text(old_bytes));
}

TEST_F(DeltaPatch, APausedPatchWaitsAndAsksForTheRestOfItsRange) {
  // The meter is shared, so its pause and rate are cleared in a destructor, which runs even when
  // an ASSERT ends the test early, leaving later tests unthrottled.
  struct Reset {
    ~Reset() {
      platform::HttpMeter::shared().set_paused(false);
      platform::HttpMeter::shared().set_rate(0);
    }
  } reset;
  install("data/p.pck");
  const auto fresh = patch_cases()[3].make(old_bytes, 4);  // one region replaced: one long range
  const auto published = publish("paused", fresh);
  // At 200,000 bytes per second the long range is slow enough to be caught mid-transfer.
  ASSERT_TRUE(bridge.call("set_download_limit", {{"bytesPerSecond", 200000}}).ok);
  // send returns an id without waiting, so the test can pause the transfer while the command runs.
  const auto id = bridge.send("patch_file_delta", {{"path", "data/p.pck"}, {"source", "data/p.pck"}, {"size", published.entry.size},
                                                   {"hash", published.entry.hash}, {"chunks", published.chunks}, {"index", published.index},
                                                   {"url", server.url("/paused")}, {"headers", json::object()}, {"onProgress", true}});
  // Waits at most 500 × 10 ms, five seconds, for the first 20,000 bytes of the range.
  for (int i = 0; i < 500 && server.bytes_served("/paused") < 20000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(bridge.call("set_downloads_paused", {{"paused", true}}).ok);
  // The first 300 ms lets bytes already in flight land; the count taken after it must not move
  // during the next 300 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto served = server.bytes_served("/paused");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.bytes_served("/paused"), served) << "nothing arrives while paused";
  // The limit is removed before resuming so the rest of the range arrives quickly.
  ASSERT_TRUE(bridge.call("set_download_limit", {{"bytesPerSecond", 0}}).ok);
  ASSERT_TRUE(bridge.call("set_downloads_paused", {{"paused", false}}).ok);
  const auto r = bridge.wait(id);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.value["error"].is_null()) << r.value["error"];
  EXPECT_TRUE(read_text(project / "data/p.pck") == as_text(fresh));
  // The rest of the same range was asked for again (from where the bytes taken in stopped).
  const auto requests = server.requests("/paused");
  ASSERT_GE(requests.size(), 2u);
  // A Range header reads "bytes=START-END": substr(6) skips "bytes=" before stoull reads START,
  // and end keeps "-END" for comparison.
  const auto range = [](const ServedRequest& q) { return q.header("Range").value_or(""); };
  const auto start = [&](const ServedRequest& q) { return std::stoull(range(q).substr(6)); };
  const auto end = [&](const ServedRequest& q) { return range(q).substr(range(q).find('-')); };
  // The last request starts at or after the first and ends at the same byte: the same range
  // resumed, not a new one.
  EXPECT_GE(start(requests.back()), start(requests.front()));
  EXPECT_EQ(end(requests.back()), end(requests.front()));
  EXPECT_EQ(r.value["localBytes"].get<std::uint64_t>() + r.value["networkBytes"].get<std::uint64_t>(), fresh.size());
  const auto events = bridge.sink().events();
  ASSERT_FALSE(events.empty());
  // The last progress event reports exactly the bytes the command says it took from the network.
  EXPECT_EQ(events.back().payload["downloaded"], r.value["networkBytes"]);
}

}  // namespace
}  // namespace updater::test
