/*
 * Runs apply_pending_update against table-driven starting states of the project folder. Each case
 * lists the files present, the content each file must have afterwards (or its absence), and the
 * exact log messages in order. The swap happens only when the .update_pending flag is present. A
 * leftover updater.old.exe is gone afterwards.
 */
#include <gtest/gtest.h>

#include "core/host_log.h"
#include "core/pending_update.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

struct PendingCase {
  const char* name;
  std::vector<std::string> present;  // files before the step: names from flag/current/new/old
  std::vector<std::pair<std::string, std::string>> after;  // file -> expected content ("" = absent)
  std::vector<std::string> log;  // messages in order
  // Makes gtest name a failing parameter by its case name.
  friend void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }
};

// Each file holds its own name as content, so moves can be followed.
const std::vector<PendingCase> kCases = {
    {"no_flag_leaves_new_exe", {"updater.exe", "updater.new.exe"},
     {{"updater.exe", "updater.exe"}, {"updater.new.exe", "updater.new.exe"}}, {}},
    {"flag_without_new_exe", {".update_pending", "updater.exe"},
     {{".update_pending", ""}, {"updater.exe", "updater.exe"}}, {"Encontrada atualização pendente"}},
    {"swap", {".update_pending", "updater.exe", "updater.new.exe"},
     {{".update_pending", ""}, {"updater.exe", "updater.new.exe"}, {"updater.new.exe", ""}, {"updater.old.exe", ""}},
     {"Encontrada atualização pendente", "Aplicando atualização...", "Atualização aplicada com sucesso!"}},
    {"old_left_from_earlier_run", {".update_pending", "updater.exe", "updater.new.exe", "updater.old.exe"},
     {{"updater.exe", "updater.new.exe"}, {"updater.old.exe", ""}, {".update_pending", ""}},
     {"Encontrada atualização pendente", "Aplicando atualização...", "Atualização aplicada com sucesso!"}},
    {"current_missing", {".update_pending", "updater.new.exe"},
     {{".update_pending", ""}, {"updater.new.exe", "updater.new.exe"}, {"updater.exe", ""}},
     {"Encontrada atualização pendente", "Aplicando atualização...",
      "Erro ao fazer backup: No such file or directory (os error 2)"}},
};

class PendingUpdate : public testing::TestWithParam<PendingCase> {};

TEST_P(PendingUpdate, AppliesFlagAndFiles) {
  const auto& c = GetParam();
  test::TempProject project;
  set_log_echo(nullptr);
  for (const auto& f : c.present) write_text(project / f, f);
  apply_pending_update();
  for (const auto& [file, content] : c.after) {
    // An empty expected content means the file must not exist, so the table cannot assert an empty
    // file.
    if (content.empty()) {
      EXPECT_FALSE(fs::exists(project / file)) << file;
    } else {
      EXPECT_EQ(read_text(project / file), content) << file;
    }
  }
  std::string expected_log;
  for (const auto& m : c.log) expected_log += m + "\n";
  // Queued lines must reach the file before it is read.
  flush_log();
  std::string actual = read_text(project / ".appconfig/updater.log");
  // Drop the time stamps.
  std::string stripped;
  std::istringstream in(actual);
  // Keeps the text after the first "] ", dropping the "[time] " prefix.
  for (std::string line; std::getline(in, line);) stripped += line.substr(line.find("] ") + 2) + "\n";
  EXPECT_EQ(stripped, expected_log);
}

// The lambda gives each instance its case name.
INSTANTIATE_TEST_SUITE_P(States, PendingUpdate, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updater
