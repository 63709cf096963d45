/*
 * Tests the project log: the line format, how messages are escaped to stay on one line, where the
 * file lives, and how writes reach it. Writes normally queue and reach .appconfig/updater.log on
 * their own or at flush_log. set_log_written_at_once makes each write reach the file before
 * write_log returns, and set_log_file_name changes the file that later writes go to.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "core/host_log.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

using test::read_text;

// Times are whole seconds in brackets, and a negative time is written as 0. An empty message still
// gets the space after the bracket.
TEST(HostLog, LineFormat) {
  EXPECT_EQ(format_log_line(1700000000, "Encontrada atualização pendente"), "[1700000000] Encontrada atualização pendente\n");
  EXPECT_EQ(format_log_line(5, ""), "[5] \n");
  EXPECT_EQ(format_log_line(-3, "antes de 1970"), "[0] antes de 1970\n");
}

// Every message is exactly one line: what would break or rewrite a line is written as an escape.
TEST(HostLog, ControlCharactersAreEscaped) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\n  \"a\": 1\r\n}", "{\\n  \"a\": 1\\r\\n}"},
      {"col\tuna", "col\\tuna"},
      {"nul\0esc\x1b[2Jdel\x7f"s, "nul\\u0000esc\\u001b[2Jdel\\u007f"},
      {"nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9", "nel\\u0085 ls\\u2028 ps\\u2029"},
      {"C:\\jogo\\arquivo ção \xE2\x82\xAC", "C:\\jogo\\arquivo ção \xE2\x82\xAC"},  // backslashes and other text stay
  };
  for (const auto& [message, written] : cases) EXPECT_EQ(format_log_line(7, message), "[7] " + written + "\n") << written;
}

// The .appconfig folder is created on the first write. After delete_log, the next write starts a
// new file that holds only its own line.
TEST(HostLog, CreatesFolderAndAppendsAfterDeletion) {
  test::TempProject project;
  set_log_echo(nullptr);
  ASSERT_FALSE(std::filesystem::exists(project / ".appconfig"));
  write_log("primeira");
  write_log("");
  flush_log();
  const std::string text = read_text(project / ".appconfig/updater.log");
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d+\] primeira\n\[\d+\] \n)"))) << text;

  delete_log();
  EXPECT_FALSE(std::filesystem::exists(project / ".appconfig/updater.log"));
  write_log("de novo");
  flush_log();
  EXPECT_TRUE(std::regex_match(read_text(project / ".appconfig/updater.log"), std::regex(R"(\[\d+\] de novo\n)")));
}

// delete_log removes only the file under the current name; lines written earlier under another
// name survive.
TEST(HostLog, AnotherFileNameKeepsItsLinesFromTheHostsDeletion) {
  test::TempProject project;
  set_log_echo(nullptr);
  set_log_file_name("updater-service.log");
  write_log("do sidecar");
  set_log_file_name("updater.log");
  write_log("do launcher");
  delete_log();
  EXPECT_FALSE(std::filesystem::exists(project / ".appconfig/updater.log"));
  EXPECT_TRUE(std::regex_match(read_text(project / ".appconfig/updater-service.log"), std::regex(R"(\[\d+\] do sidecar\n)")));
}

// Four threads each write 200 lines of more than 300 bytes. All 800 lines must be whole, and each
// thread's numbers must appear in order even though the threads interleave.
TEST(HostLog, ConcurrentWritersKeepEveryLineWhole) {
  test::TempProject project;
  set_log_echo(nullptr);
  const std::string payload(300, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) write_log("w" + std::to_string(t) + " " + std::to_string(i) + " " + payload);
    });
  }
  for (auto& w : writers) w.join();
  flush_log();
  std::istringstream lines(read_text(project / ".appconfig/updater.log"));
  const std::regex whole(R"(\[\d+\] w([0-3]) (\d+) x{300})");
  // Lines wait together before they reach the file: each writer's still arrive in the order written.
  int next[4] = {0, 0, 0, 0};
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    // next[t] is the number expected next from writer t; the post-increment advances it after the
    // comparison.
    ASSERT_EQ(std::stoi(m[2]), next[std::stoi(m[1])]++) << line;
  }
  EXPECT_EQ(count, 800);
}

// Without any flush, the lines written reach the file within a moment, and a later one after them.
TEST(HostLog, WaitingLinesReachTheFileOnTheirOwn) {
  test::TempProject project;
  set_log_echo(nullptr);
  write_log("um");
  write_log("dois");
  const auto path = project / ".appconfig/updater.log";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // There is no flush, so this polls for up to five seconds until the second line appears.
  while (read_text(path).find("dois") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::regex_match(read_text(path), std::regex(R"(\[\d+\] um\n\[\d+\] dois\n)")));
}

// The sidecar's mode: a line is in the file when write_log returns, for a process that may be killed next.
TEST(HostLog, LinesWrittenAtOnceNeedNoFlush) {
  test::TempProject project;
  set_log_echo(nullptr);
  set_log_written_at_once(true);
  write_log("etapa");
  // The file is read right away, without flush_log, so the line must already be there.
  const std::string text = read_text(project / ".appconfig/updater.log");
  // Switched back off before the assertion, so a failure cannot leave later tests in this mode.
  set_log_written_at_once(false);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d+\] etapa\n)"))) << text;
}

TEST(HostLog, LogMessageCommandWritesAndReturnsNull) {
  test::TempProject project;
  set_log_echo(nullptr);
  test::BridgeHarness bridge;
  // The newlines are escaped, so the text that looks like a time stamp stays inside one line and
  // cannot pass for a separate entry.
  const auto r = bridge.call("log_message", {{"message", "olá\nmundo\n[1700000000] linha forjada"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_TRUE(std::regex_match(read_text(project / ".appconfig/updater.log"),
                               std::regex(R"(\[\d+\] olá\\nmundo\\n\[1700000000\] linha forjada\n)")));
}

TEST(HostLog, LogMessagesCommandWritesEachLineInOrder) {
  test::TempProject project;
  set_log_echo(nullptr);
  test::BridgeHarness bridge;
  // Each array element becomes its own line in array order, the empty one included; an empty array
  // is accepted as well.
  const auto r = bridge.call("log_messages", {{"messages", {"um", "dois\n[1] três", ""}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(std::regex_match(read_text(project / ".appconfig/updater.log"),
                               std::regex(R"(\[\d+\] um\n\[\d+\] dois\\n\[1\] três\n\[\d+\] \n)")));
  EXPECT_TRUE(bridge.call("log_messages", {{"messages", json::array()}}).ok);
}

}  // namespace
}  // namespace updater
