/*
 * Checks the record of a refused update kept in the project folder. Writing replaces any earlier
 * record, and clearing removes the file. The texts tried below that are not an object with a
 * non-empty string version all read as no record.
 */
#include "core/refused_update.h"

#include <gtest/gtest.h>

#include "support/bridge_harness.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

TEST(RefusedUpdate, RecordIsReplacedReadAndCleared) {
  test::TempProject project;
  EXPECT_FALSE(read_refused_update(project.dir()));

  // An empty returned string means the record was written.
  ASSERT_EQ(record_refused_update(project.dir(), {"0.7.0", "Assinatura da versão não confere"}), "");
  ASSERT_EQ(record_refused_update(project.dir(), {"0.7.1", "Erro ao baixar a versão: status 404"}), "");
  const auto read = read_refused_update(project.dir());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, "0.7.1");
  EXPECT_EQ(read->reason, "Erro ao baixar a versão: status 404");
  // No .partial file is left beside the record.
  EXPECT_FALSE(fs::exists(refused_update_path(project.dir()).string() + ".partial"));

  clear_refused_update(project.dir());
  EXPECT_FALSE(fs::exists(refused_update_path(project.dir())));
  // Clearing a second time is not an error.
  clear_refused_update(project.dir());  // nothing left to remove
}

TEST(RefusedUpdate, WhatIsNotARecordCountsAsNone) {
  test::TempProject project;
  fs::create_directories(project / ".appconfig");
  for (const char* text : {"", "{", "[]", R"({"reason":"x"})", R"({"version":""})", R"({"version":7})"}) {
    test::write_text(refused_update_path(project.dir()), text);
    EXPECT_FALSE(read_refused_update(project.dir())) << text;
  }
  test::write_text(refused_update_path(project.dir()), R"({"version":"0.7.0"})");
  // The reason may be missing; it then reads as empty.
  EXPECT_EQ(read_refused_update(project.dir())->reason, "");
}

TEST(RefusedUpdate, AnUnwritableFolderGivesTheSystemText) {
  test::TempProject project;
  // A file where .appconfig should be makes the write fail, and the returned text carries the
  // system error.
  test::write_text(project / ".appconfig", "a file where the folder should be");
  EXPECT_NE(record_refused_update(project.dir(), {"0.7.0", ""}).find("(os error"), std::string::npos);
}

}  // namespace
}  // namespace updater
