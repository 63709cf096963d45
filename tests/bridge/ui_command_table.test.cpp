// The UI's bridge library (ui/src/bridge/commands.ts) and the host's command table must name the same
// commands with the same argument keys in the same order.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "bridge/command.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

// The `COMMAND_ARG_KEYS` object literal: one `name: ['key', ...],` entry per line.
std::map<std::string, std::vector<std::string>> ui_arg_keys() {
  // The UI source is read from the source tree at the path the build gives as UPDATER_SOURCE_DIR.
  const std::string source = test::read_text(std::string(UPDATER_SOURCE_DIR) + "/ui/src/bridge/commands.ts");
  const auto start = source.find("COMMAND_ARG_KEYS");
  EXPECT_NE(start, std::string::npos) << "COMMAND_ARG_KEYS not found in commands.ts";
  // The block ends at the first "};" after the marker, so the object literal must not contain that
  // sequence earlier.
  const auto end = source.find("};", start);
  const std::string block = source.substr(start, end - start);

  std::map<std::string, std::vector<std::string>> out;
  // An entry is a word, a colon and a bracketed list containing no ']'. Keys are picked out only
  // when written in single quotes.
  const std::regex entry(R"((\w+)\s*:\s*\[([^\]]*)\])");
  const std::regex key(R"('([^']*)')");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), entry); it != std::sregex_iterator(); ++it) {
    std::vector<std::string> keys;
    const std::string list = (*it)[2];
    for (auto k = std::sregex_iterator(list.begin(), list.end(), key); k != std::sregex_iterator(); ++k) keys.push_back((*k)[1]);
    // A command name listed twice in the UI file fails the test.
    EXPECT_TRUE(out.emplace((*it)[1], keys).second) << "duplicate " << (*it)[1];
  }
  return out;
}

TEST(UiCommandTable, MatchesTheHostTableBothWays) {
  const auto ui = ui_arg_keys();
  ASSERT_FALSE(ui.empty());
  std::map<std::string, std::vector<std::string>> host;
  for (const auto& spec : command_table()) {
    std::vector<std::string> keys;
    // The keys are collected in table order, and the vector comparison below makes order count as
    // well as membership.
    for (const auto& a : spec.args) keys.emplace_back(a.key);
    host.emplace(spec.name, keys);
  }
  // Each host command must appear in the UI with the same keys in the same order.
  for (const auto& [name, keys] : host) {
    const auto it = ui.find(name);
    if (it == ui.end()) {
      ADD_FAILURE() << "host command " << name << " missing from ui/src/bridge/commands.ts";
      continue;
    }
    EXPECT_EQ(it->second, keys) << "argument keys of " << name;
  }
  // The reverse check: the UI may not name a command the host lacks.
  for (const auto& [name, keys] : ui) {
    EXPECT_TRUE(host.count(name) > 0) << "UI command " << name << " is not in the host's table";
  }
}

}  // namespace
}  // namespace updater
