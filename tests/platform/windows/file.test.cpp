// Files on Windows: MoveFileExW replacing, the system error texts of FormatMessageW, and UTF-8 paths.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

// rename_entry must overwrite an existing target. Then replace_file writes new contents in place,
// and the scan afterwards fails if any name with ".tmp-" is left in the folder.
TEST(WindowsFile, RenameReplacesAnExistingFile) {
  test::TempProject project;
  test::write_text(project / "new.exe", "new build");
  test::write_text(project / "updater.exe", "old build");
  std::string error;
  ASSERT_TRUE(platform::rename_entry(project / "new.exe", project / "updater.exe", error)) << error;
  EXPECT_EQ(test::read_text(project / "updater.exe"), "new build");
  EXPECT_FALSE(fs::exists(project / "new.exe"));

  ASSERT_TRUE(platform::replace_file(project / "updater.exe", "third build", error)) << error;
  EXPECT_EQ(test::read_text(project / "updater.exe"), "third build");
  for (const auto& entry : fs::directory_iterator(project.dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// Every failure text must end in " (os error N)" with the system code. The size check requires the
// system's own text before that suffix, so the text is never empty.
TEST(WindowsFile, FailuresCarryTheSystemTextAndCode) {
  test::TempProject project;
  std::string error;
  EXPECT_FALSE(platform::File::open(project / "missing.bin", platform::File::Mode::Read, error).is_open());
  EXPECT_TRUE(error.ends_with(" (os error 2)")) << error;
  EXPECT_GT(error.size(), std::string(" (os error 2)").size());
  EXPECT_FALSE(platform::rename_entry(project / "missing.bin", project / "other.bin", error));
  EXPECT_TRUE(error.ends_with(" (os error 2)")) << error;
  fs::create_directories(project / "folder");
  // A folder is refused by remove_file with code 5, not deleted.
  EXPECT_FALSE(platform::remove_file(project / "folder", error));
  EXPECT_TRUE(error.ends_with(" (os error 5)")) << error;
  // The text has no line end of its own.
  const std::string text = platform::os_error_text(3);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
}

TEST(WindowsFile, Utf8PathsReachTheFileSystemWhole) {
  test::TempProject project;
  // The name holds accents, a euro sign and a character outside the BMP, which is a surrogate pair
  // in UTF-16. The directory scan converts each name back with path_display_text, so this checks
  // the full round trip.
  const std::string name = "Coração ação € 𝄞.txt";
  const fs::path path = project.dir() / platform::path_from_utf8(name);
  std::string error;
  ASSERT_TRUE(platform::replace_file(path, "conteúdo", error)) << error;
  bool found = false;
  for (const auto& entry : fs::directory_iterator(project.dir())) found = found || platform::path_display_text(entry.path().filename()) == name;
  EXPECT_TRUE(found);
  platform::EntryInfo info;
  ASSERT_TRUE(platform::stat_entry(path, info, error)) << error;
  EXPECT_EQ(info.size, std::string("conteúdo").size());
  EXPECT_FALSE(info.is_dir);
  // This is only a lower bound, since the exact modification time is not fixed.
  EXPECT_GT(info.modified_seconds, 1600000000);
  // An unpaired surrogate in a name is shown as U+FFFD.
  EXPECT_EQ(platform::path_display_text(fs::path(std::wstring(L"a\xD800" L"b"))), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace updater
