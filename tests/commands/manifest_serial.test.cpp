// The rollback check's memory: the highest manifest serial accepted per signing key, beside the version record.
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

constexpr const char* kKey = "5C2F1A0B9E8D7C6B";
constexpr const char* kNewKey = "0123456789ABCDEF";

Raise raise(const fs::path& data, std::uint64_t serial, const std::string& key = kKey) {
  Raise r;
  r.ok = raise_accepted_serial(data, key, serial, r.lower, r.recorded, r.error);
  return r;
}

std::uint64_t stored(const fs::path& data, const std::string& key = kKey) {
  std::uint64_t serial = 99;
  std::string error;
  EXPECT_TRUE(read_accepted_serial(data, key, serial, error)) << error;
  return serial;
}

TEST(ManifestSerial, LowerIsRefusedEqualAcceptedHigherRaisesAndItSurvivesARestart) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  // A fresh installation has accepted nothing: its folder is made on the first acceptance.
  EXPECT_EQ(stored(data), 0u);
  EXPECT_TRUE(raise(data, 5).ok);
  EXPECT_EQ(test::read_text(data / "manifest-serial"), std::string(kKey) + " 5\n");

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
  EXPECT_EQ(test::read_text(project / "old-record"), std::string(kKey) + " 5\n");
  EXPECT_EQ(test::read_text(data / "manifest-serial"), std::string(kKey) + " 6\n");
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
  for (const char* damaged : {"", "\n", "abc", "5x\n", "-1\n", "99999999999999999999999\n", "5\n6\n", "ABC 5\nABC 6\n",
                              "ABC\n", "ABC 5x\n", "XYZ 5\n", "ABC 5\n7\n", "7\nABC 5\n"}) {
    test::write_text(data / "manifest-serial", damaged);
    const Raise r = raise(data, 1);
    EXPECT_FALSE(r.ok) << damaged;
    EXPECT_FALSE(r.lower) << damaged;
    EXPECT_NE(r.error.find("danificado"), std::string::npos) << r.error;
  }
}

TEST(ManifestSerial, EachKeyCountsOnItsOwnSoANewKeyStartsAfreshWhateverAStolenOneSigned) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  // The thief's manifest, signed with the old key, took the old key's count to its end.
  ASSERT_TRUE(raise(data, 18446744073709551615ull).ok);
  EXPECT_TRUE(raise(data, 9).lower);

  // The launcher built with the new key: the new key's first manifest is taken and counts from there.
  EXPECT_EQ(stored(data, kNewKey), 0u);
  EXPECT_TRUE(raise(data, 8, kNewKey).ok);
  EXPECT_TRUE(raise(data, 7, kNewKey).lower);
  EXPECT_EQ(stored(data, kNewKey), 8u);
  // The old key's record stays: a launcher that still carries it keeps refusing rollbacks of it.
  EXPECT_EQ(stored(data), 18446744073709551615ull);
  EXPECT_EQ(test::read_text(data / "manifest-serial"),
            std::string(kNewKey) + " 8\n" + kKey + " 18446744073709551615\n");
}

TEST(ManifestSerial, AnEarlierLaunchersBareNumberIsTheRecordOfTheKeyThisLauncherCarries) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  test::write_text(data / "manifest-serial", "5\n");
  EXPECT_EQ(stored(data), 5u);
  EXPECT_TRUE(raise(data, 4).lower);
  EXPECT_EQ(test::read_text(data / "manifest-serial"), "5\n") << "a refusal writes nothing";
  // Accepting the same serial again writes the record in the form per key.
  EXPECT_TRUE(raise(data, 5).ok);
  EXPECT_EQ(test::read_text(data / "manifest-serial"), std::string(kKey) + " 5\n");
}

}  // namespace
}  // namespace updater
