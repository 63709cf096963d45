/*
 * Checks the commands that locate and read the version file. Every path is built from the current
 * working directory at the time of the call, and a valid UTF-8 file comes back byte for byte.
 */
#include <gtest/gtest.h>

#include "commands/command_test_support.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

TEST(VersionCommands, PathsFollowTheWorkingDirectory) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const std::string dir = project.dir().string();
  EXPECT_EQ(bridge.call("get_project_dir").value, dir);
  const auto path = bridge.call("get_version_path").value;
  EXPECT_EQ(path, dir + "/.appconfig/version.json");
  EXPECT_FALSE(fs::exists(project / ".appconfig"));
  EXPECT_EQ(bridge.call("read_version_file", {{"path", path}}).error, "No such file or directory (os error 2)");

  // Two calls in a row show that an existing folder is not an error.
  EXPECT_TRUE(bridge.call("ensure_version_dir").ok);
  EXPECT_TRUE(bridge.call("ensure_version_dir").ok);
  EXPECT_TRUE(fs::is_directory(project / ".appconfig"));

  fs::create_directory(project / "inner");
  fs::current_path(project / "inner");
  EXPECT_EQ(bridge.call("get_version_path").value, dir + "/inner/.appconfig/version.json");
  // A working directory deleted under the process fails every command alike.
  fs::remove(project / "inner");
  for (const char* cmd : {"get_project_dir", "get_version_path", "ensure_version_dir"}) {
    EXPECT_EQ(bridge.call(cmd).error, "No such file or directory (os error 2)") << cmd;
  }
  fs::current_path(project.dir());
}

TEST(VersionCommands, ReadVersionFileGivesTheTextUnchanged) {
  test::TempProject project;
  test::BridgeHarness bridge;
  // The byte-order mark, CRLF and trailing spaces are all kept, so the command returns raw text
  // and does not re-serialise the JSON.
  const std::string text = "\xEF\xBB\xBF{\"version\": \"1.2.3\", \"files\": {\"a\": \"ção\"}}\r\n  ";
  test::write_text(project / ".appconfig/version.json", text);
  EXPECT_EQ(bridge.call("read_version_file", {{"path", ".appconfig/version.json"}}).value, text);

  // Each invalid byte sequence is refused with the same message rather than being altered.
  for (const std::string bad : {"ab\xC3", "\xC0\xAF", "\xED\xA0\x80", "ok\xFF"}) {
    test::write_text(project / "bad.json", bad);
    EXPECT_EQ(bridge.call("read_version_file", {{"path", "bad.json"}}).error, "stream did not contain valid UTF-8");
  }
}

}  // namespace
}  // namespace updater
