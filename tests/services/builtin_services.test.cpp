/*
 * Exercises the built-in Fs, Path and Event services by sending each message through a
 * BridgeHarness and waiting for it to settle. The Fs tests run inside a TempProject, so relative
 * paths resolve against that fresh folder, which stays the current directory for the test's life.
 * Each test checks both the settled value or exact error text and the visible side effects: files
 * on disk, listener registrations recorded by the sink, and events heard by host listeners or
 * passed to the sink.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bridge/protocol.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

// Wraps a service message in the service command's envelope, built from the protocol's name and
// message keys, and blocks until it settles, using the harness's default wait.
test::Settlement service(test::BridgeHarness& bridge, const char* name, const json& message) {
  return bridge.call(protocol::kServiceCommand, {{protocol::kServiceName, name}, {protocol::kServiceMessage, message}});
}

TEST(FsService, WritesReadsAndCreatesFolders) {
  test::TempProject project;
  test::BridgeHarness bridge;

  // The recursive option lets one call make all three nested folders; the Failures test shows that
  // without it a missing parent is an error.
  auto r = service(bridge, "Fs", {{"cmd", "createDir"}, {"path", "a/b/c"}, {"options", {{"recursive", true}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(fs::is_directory(project / "a/b/c"));

  // The text holds a non-ASCII character, so pushing it one byte at a time below includes a
  // multi-byte UTF-8 sequence, with each byte sent as a number from 0 to 255.
  const std::string text = "{\"versão\": 1}\n";
  json bytes = json::array();
  for (const unsigned char c : text) bytes.push_back(c);
  r = service(bridge, "Fs", {{"cmd", "writeFile"}, {"path", "a/b/c/v.json"}, {"contents", bytes}, {"options", json::object()}});
  ASSERT_TRUE(r.ok) << r.error;
  // A successful write settles with a null value.
  EXPECT_TRUE(r.value.is_null());

  // Reading by absolute path shows absolute paths are accepted as well as relative ones, and the
  // returned string must equal the original UTF-8 text byte for byte.
  r = service(bridge, "Fs", {{"cmd", "readTextFile"}, {"path", (project / "a/b/c/v.json").string()}, {"options", json::object()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, text);

  // Replacing leaves no temporary sibling behind.
  r = service(bridge, "Fs", {{"cmd", "writeFile"}, {"path", "a/b/c/v.json"}, {"contents", json::array({104, 105})}, {"options", json::object()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(test::read_text(project / "a/b/c/v.json"), "hi");
  // Counting the folder's entries with directory_iterator: a count of 1 means only v.json is left
  // in a/b/c after the replacement.
  EXPECT_EQ(std::distance(fs::directory_iterator(project / "a/b/c"), fs::directory_iterator()), 1);
}

// Each case must fail with an exact text, either an OS error with its errno number or an
// argument-decoding message naming the key, service and operation.
TEST(FsService, Failures) {
  test::TempProject project;
  test::BridgeHarness bridge;
  test::write_text(project / "file", "x");
  struct Case {
    json message;
    std::string error;
  };
  // The cases are a missing file, a missing parent without recursive, a folder over an existing
  // file, a write under a missing folder, a byte value of 256, a missing path key and an unknown
  // command.
  const std::vector<Case> cases = {
      {{{"cmd", "readTextFile"}, {"path", "missing.txt"}, {"options", json::object()}}, "No such file or directory (os error 2)"},
      {{{"cmd", "createDir"}, {"path", "x/y"}, {"options", json::object()}}, "No such file or directory (os error 2)"},
      {{{"cmd", "createDir"}, {"path", "file"}, {"options", json::object()}}, "File exists (os error 17)"},
      {{{"cmd", "writeFile"}, {"path", "no/dir/f"}, {"contents", json::array({1})}, {"options", json::object()}},
       "No such file or directory (os error 2)"},
      {{{"cmd", "writeFile"}, {"path", "f"}, {"contents", json::array({256})}, {"options", json::object()}},
       "invalid args `contents` for Fs.writeFile: invalid type: integer `256`, expected u8"},
      {{{"cmd", "readTextFile"}, {"options", json::object()}}, "invalid args `path` for Fs.readTextFile: missing required key path"},
      {{{"cmd", "removeFile"}, {"path", "file"}}, "unknown Fs operation removeFile"},
  };
  for (const auto& c : cases) {
    const auto r = service(bridge, "Fs", c.message);
    EXPECT_FALSE(r.ok) << c.message.dump();
    EXPECT_EQ(r.error, c.error) << c.message.dump();
  }
  // After all the failures, the rejected write left no file f, and createDir on the existing file
  // left its contents untouched.
  EXPECT_FALSE(fs::exists(project / "f"));
  EXPECT_EQ(test::read_text(project / "file"), "x");
}

// Join skips empty segments, and a later segment starting with a slash does not restart the path,
// so "/game/" and "/x" give "/game/x"; an empty list joins to "".
TEST(PathService, Join) {
  test::BridgeHarness bridge;
  const std::vector<std::pair<json, std::string>> cases = {
      {json::array({"/game", ".appconfig", "version.json"}), "/game/.appconfig/version.json"},
      {json::array({"/game/", "/x"}), "/game/x"},
      {json::array({"", "a", "", "b"}), "a/b"},
      {json::array(), ""},
  };
  for (const auto& [paths, want] : cases) {
    const auto r = service(bridge, "Path", {{"cmd", "join"}, {"paths", paths}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, want) << paths.dump();
  }
  // One non-string element fails the whole call with a decoding error naming the paths key.
  const auto bad = service(bridge, "Path", {{"cmd", "join"}, {"paths", json::array({"a", 1})}});
  EXPECT_EQ(bad.error, "invalid args `paths` for Path.join: invalid type: integer `1`, expected a string");
}

// Each listen settles with a distinct unsigned id, and the sink records it together with the
// handler number and the label, or "null" when windowLabel is null.
TEST(EventService, ListenAndUnlistenReachThePageRegistry) {
  test::BridgeHarness bridge;
  const auto a = service(bridge, "Event", {{"cmd", "listen"}, {"event", "download-progress"}, {"windowLabel", "main"}, {"handler", 77}});
  const auto b = service(bridge, "Event", {{"cmd", "listen"}, {"event", "download-progress"}, {"windowLabel", nullptr}, {"handler", 78}});
  ASSERT_TRUE(a.ok && b.ok);
  ASSERT_TRUE(a.value.is_number_unsigned());
  EXPECT_NE(a.value, b.value);
  const auto id_a = a.value.get<std::uint64_t>();
  const auto id_b = b.value.get<std::uint64_t>();

  // Unlisten takes the id that listen returned, so the removal record carries id_a, and b's
  // registration stays.
  const auto u = service(bridge, "Event", {{"cmd", "unlisten"}, {"event", "download-progress"}, {"eventId", id_a}});
  ASSERT_TRUE(u.ok) << u.error;
  EXPECT_EQ(bridge.sink().listener_calls(),
            (std::vector<std::string>{"+download-progress#" + std::to_string(id_a) + "@main>77",
                                      "+download-progress#" + std::to_string(id_b) + "@null>78",
                                      "-download-progress#" + std::to_string(id_a)}));
}

// A host listener on the dispatcher's event registry hears only the emit without a window label,
// while the sink receives both emits in order.
TEST(EventService, EmitWithoutLabelReachesHostListeners) {
  test::BridgeHarness bridge;
  std::vector<json> heard;
  // heard is guarded by m both inside the callback and where the test reads it below.
  std::mutex m;
  bridge.dispatcher().events().listen_host("updater://check-update", [&](const json& p) {
    std::lock_guard lock(m);
    heard.push_back(p);
  });

  auto r = service(bridge, "Event", {{"cmd", "emit"}, {"event", "updater://check-update"}, {"payload", {{"x", 1}}}});
  ASSERT_TRUE(r.ok) << r.error;
  // With a label it goes to that window's listeners only, not to the host's.
  r = service(bridge, "Event", {{"cmd", "emit"}, {"event", "updater://check-update"}, {"windowLabel", "main"}, {"payload", 2}});
  ASSERT_TRUE(r.ok) << r.error;

  {
    std::lock_guard lock(m);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], json({{"x", 1}}));
  }
  // The first event has no label and the second is labelled main, with its payload of 2 kept as
  // given.
  const auto events = bridge.sink().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].window_label, std::nullopt);
  EXPECT_EQ(events[1].window_label, "main");
  EXPECT_EQ(events[1].payload, 2);
}

}  // namespace
}  // namespace updater
