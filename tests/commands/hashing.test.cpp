/*
 * Runs the hash_file and hash_file_chunks commands through a bridge harness against files written
 * into a temporary project. Each result is compared with a fixed hex digest or with a reference
 * digest computed in the test from the same bytes. Whole-file hashing answers a single digest or
 * an error string, and sends progress events to the calling window. Chunk hashing answers one
 * entry per [offset, size] pair, and refuses a chunk list of the wrong shape outright.
 */
#include <gtest/gtest.h>

#include "commands/command_test_support.h"
#include "support/reference_sha256.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh project and harness from gtest; the relative paths handed to the bridge
// name the files written under project.
class Hashing : public ::testing::Test {
 protected:
  test::TempProject project;
  test::BridgeHarness bridge;
};

TEST_F(Hashing, WholeFileDigests) {
  test::write_text(project / "abc", "abc");
  test::write_text(project / "empty", "");
  test::write_text(project / "million-a", std::string(1000000, 'a'));
  EXPECT_EQ(bridge.call("hash_file", {{"path", "abc"}}).value, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(bridge.call("hash_file", {{"path", "empty"}}).value, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(bridge.call("hash_file", {{"path", "million-a"}}).value, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(bridge.call("hash_file", {{"path", "missing"}}).error, "No such file or directory (os error 2)");

  // Larger than the read buffer, with progress for the calling window ending at the whole size.
  const auto big = test::seeded_bytes((17u << 20) + 123, 7);
  // 17 << 20 plus 123 is 17825915 bytes, generated from seed 7.
  test::write_text(project / "big", test::as_text(big));
  EXPECT_EQ(bridge.call("hash_file", {{"path", "big"}}).value, test::reference_sha256(big));
  // Only the last event is checked, so its done must equal total whatever progress was reported
  // before it.
  const auto events = bridge.sink().events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "hash-progress");
  EXPECT_EQ(events.back().window_label, "main");
  EXPECT_EQ(events.back().payload, json({{"path", "big"}, {"done", big.size()}, {"total", big.size()}}));
}

TEST_F(Hashing, ChunkDigestsAndTheErrorsReadFileChunkWouldGive) {
  const auto data = test::seeded_bytes((3u << 20) + 10, 3);
  test::write_text(project / "f.bin", test::as_text(data));
  // The data is 3 MiB plus 10 bytes. The third pair starts 10 bytes before the end and asks for
  // 100, so only 10 are hashed. The fourth starts exactly at the end and gets an error entry while
  // the call still succeeds. The fifth hashes zero bytes.
  const json chunks = json::array({json::array({0, 3}), json::array({5, 2u << 20}), json::array({3u << 20, 100}),
                                   json::array({data.size(), 1}), json::array({4, 0}), json::array({0, data.size()})});
  const auto r = bridge.call("hash_file_chunks", {{"path", "f.bin"}, {"chunks", chunks}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.size(), chunks.size());
  const auto digest = [&](std::size_t offset, std::size_t size) { return json(test::reference_sha256(std::span(data).subspan(offset, size))); };
  EXPECT_EQ(r.value[0], digest(0, 3));
  EXPECT_EQ(r.value[1], digest(5, 2u << 20));
  EXPECT_EQ(r.value[2], digest(3u << 20, 10));
  EXPECT_EQ(r.value[3], json({{"error", "Invalid offset " + std::to_string(data.size()) + " for file size " + std::to_string(data.size())}}));
  EXPECT_EQ(r.value[4], digest(4, 0));
  EXPECT_EQ(r.value[5], digest(0, data.size()));

  // Each error is read_file_chunk's own text for that chunk.
  const auto missing = bridge.call("hash_file_chunks", {{"path", "gone.bin"}, {"chunks", {{0, 1}, {5, 5}}}});
  ASSERT_TRUE(missing.ok);
  const auto direct = bridge.call("read_file_chunk", {{"path", "gone.bin"}, {"offset", 0}, {"size", 1}});
  EXPECT_EQ(missing.value, json::array({{{"error", direct.error}}, {{"error", direct.error}}}));
  EXPECT_EQ(direct.error, "Failed to open file gone.bin: No such file or directory (os error 2)");
  // Writing dir/inside makes dir a directory, so this chunk read fails on a directory rather than
  // on a missing path.
  test::write_text(project / "dir/inside", "x");
  const auto in_dir = bridge.call("hash_file_chunks", {{"path", "dir"}, {"chunks", {{0, 1}}}});
  EXPECT_EQ(in_dir.value[0]["error"], bridge.call("read_file_chunk", {{"path", "dir"}, {"offset", 0}, {"size", 1}}).error);
}

TEST_F(Hashing, RefusesAChunkListOfAnotherShape) {
  // A bare string, a one-element pair, a negative offset and a number in place of a pair each fail
  // the whole call; rfind at 0 checks that the error starts with the argument prefix.
  for (const json& bad : {json("x"), json::array({json::array({1})}), json::array({json::array({-1, 2})}), json::array({3})}) {
    const auto r = bridge.call("hash_file_chunks", {{"path", "f"}, {"chunks", bad}});
    EXPECT_FALSE(r.ok) << bad.dump();
    EXPECT_EQ(r.error.rfind("invalid args `chunks` for command `hash_file_chunks`: ", 0), 0u) << r.error;
  }
}

}  // namespace
}  // namespace updater
