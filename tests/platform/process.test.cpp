/*
 * Tests the portable process helpers: Windows argument quoting, lossy conversion of bytes to
 * UTF-8, and detached starts. The start tests copy a test program into a temporary project, treat
 * the launch-record.json it writes as proof that it ran, and then ask waitpid whether any child is
 * left behind.
 */
#include "platform/process.h"

#include <sys/wait.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/windows_command_line.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// An argument gets quotes only if it is empty or holds a space, tab or quote; backslashes are
// doubled only before a quote or the closing quote, so "C:\dir\" stays bare while "C:\my dir\"
// becomes "C:\my dir\\" in quotes.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"startbypatcher", "startbypatcher"},
      {"user:João da Silva", "\"user:João da Silva\""},
      {"pwd:a&b|c%d", "pwd:a&b|c%d"},  // no interpreter reads the parameters, so these stay as they are
      {"", "\"\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\\\\b c", "\"a\\\\b c\""},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(platform::windows_quote_argument(arg), quoted) << arg;
  EXPECT_EQ(platform::windows_join_arguments({"startbypatcher", "user:a b", "pwd:", "nocheck"}),
            "startbypatcher \"user:a b\" pwd: nocheck");
}

// Each bad sequence becomes EF BF BD: the cut three-byte prefix gives one, the surrogate gives one
// per byte (three), and the overlong pair gives two.
TEST(LossyUtf8, ReplacesEachInvalidRunOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain/ação", "plain/ação"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},            // cut three-byte sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is no UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::lossy_utf8(in), out);
}

TEST(StartDetached, ReportsAMissingProgramAndLeavesNoChild) {
  TempProject project;
  const auto ec = platform::start_detached(project.dir() / "absent", {}, project.dir());
  EXPECT_EQ(platform::os_error_text(ec), "No such file or directory (os error 2)");

  fs::copy_file(UPDATER_STAND_IN_EXE, project.dir() / "program");
  ASSERT_FALSE(platform::start_detached(project.dir() / "program", {"one"}, project.dir()));
  ASSERT_TRUE(wait_for_file(project.dir() / "launch-record.json"));
  // The program was adopted elsewhere: nothing is left for us to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A working folder that does not exist must make start_detached itself fail with ENOENT, rather
// than reporting a start that never ran.
TEST(StartDetached, AMissingWorkingFolderFailsTheStart) {
  TempProject project;
  fs::copy_file(UPDATER_STAND_IN_EXE, project.dir() / "program");
  const auto ec = platform::start_detached(project.dir() / "program", {}, project.dir() / "nowhere");
  EXPECT_EQ(ec.value(), ENOENT);
}

}  // namespace
}  // namespace updater::test
