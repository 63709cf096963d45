// The rollback check's memory: the highest manifest serial accepted, beside the version record.
#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/manifest_serial.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using commands::raise_accepted_serial;
using commands::read_accepted_serial;

struct Raise {
  bool ok = false;
  bool lower = false;
  std::uint64_t recorded = 0;
  std::string error;
};

Raise raise(const fs::path& data, std::uint64_t serial) {
  Raise r;
  r.ok = raise_accepted_serial(data, serial, r.lower, r.recorded, r.error);
  return r;
}

std::uint64_t stored(const fs::path& data) {
  std::uint64_t serial = 99;
  std::string error;
  EXPECT_TRUE(read_accepted_serial(data, serial, error)) << error;
  return serial;
}

TEST(ManifestSerial, LowerIsRefusedEqualAcceptedHigherRaisesAndItSurvivesARestart) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  // A fresh installation has accepted nothing: its folder is made on the first acceptance.
  EXPECT_EQ(stored(data), 0u);
  EXPECT_TRUE(raise(data, 5).ok);
  EXPECT_EQ(test::read_text(data / "manifest-serial"), "5\n");

  const Raise lower = raise(data, 4);
  EXPECT_FALSE(lower.ok);
  EXPECT_TRUE(lower.lower);
  EXPECT_EQ(lower.recorded, 5u);
  EXPECT_EQ(stored(data), 5u) << "a refused serial changes nothing";

  EXPECT_TRUE(raise(data, 5).ok) << "the same manifest fetched again";
  EXPECT_TRUE(raise(data, 8).ok);
  // Nothing is kept in memory between calls: a launcher started again reads the file, and still refuses.
  EXPECT_EQ(stored(data), 8u);
  EXPECT_TRUE(raise(data, 7).lower);
  EXPECT_TRUE(raise(data, 0).lower);
}

TEST(ManifestSerial, TheRecordIsReplacedWholeByARenameAndKeptWhenItCannotBeWritten) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  ASSERT_TRUE(raise(data, 5).ok);
  // A second name of the old file still shows the old number: the new one arrived as another file
  // renamed over it, so no reader ever met a half-written number.
  fs::create_hard_link(data / "manifest-serial", project / "old-record");
  ASSERT_TRUE(raise(data, 6).ok);
  EXPECT_EQ(test::read_text(project / "old-record"), "5\n");
  EXPECT_EQ(test::read_text(data / "manifest-serial"), "6\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1) << "no neighbour file left";

  if (geteuid() != 0) {
    fs::permissions(data, fs::perms::owner_write, fs::perm_options::remove);
    const Raise failed = raise(data, 7);
    fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.lower);
    EXPECT_NE(failed.error.find("Erro ao gravar"), std::string::npos) << failed.error;
    EXPECT_EQ(stored(data), 6u);
  }
}

TEST(ManifestSerial, ADamagedRecordIsAnErrorNotZero) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  for (const char* damaged : {"", "abc", "5x\n", "-1\n", "99999999999999999999999\n"}) {
    test::write_text(data / "manifest-serial", damaged);
    const Raise r = raise(data, 1);
    EXPECT_FALSE(r.ok) << damaged;
    EXPECT_FALSE(r.lower) << damaged;
    EXPECT_NE(r.error.find("danificado"), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace updater
