/*
 * Checks the game commands. execute_game and play_game must start the client program copied from
 * UPDATER_STAND_IN_EXE, which writes its arguments, working folder and process id to
 * launch-record.json, and the tests read that record to see exactly what the client received.
 * Other tests cover a missing client, a folder where the client should be, and the log lines each
 * leaves. The rest check the case-sensitive name rule is_game_image, check_game_process against
 * lingering processes started through platform::start_detached, and get_process_path.
 */
#include <signal.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/game.h"
#include "core/host_log.h"
#include "platform/process.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// A project folder whose game client is the stand-in, recording to "launch-record.json" in the client folder.
struct GameProject : TempProject {
  // Puts the program at the fixed place under the project folder where the commands look for the
  // client.
  GameProject() {
    fs::create_directories(client_dir());
    fs::copy_file(UPDATER_STAND_IN_EXE, client());
  }
  fs::path client_dir() const { return dir() / "Velquo" / "x64"; }
  fs::path client() const { return client_dir() / "elementclient_64.exe"; }
  fs::path record() const { return client_dir() / "launch-record.json"; }
  // Waits for the record, since the command returns once the client is started and the client
  // writes its record on its own time.
  json wait_record() const {
    EXPECT_TRUE(wait_for_file(record())) << "the client never started";
    return json::parse(read_text(record()));
  }
  // Reads the host log file kept for this project folder.
  std::string log() const { return read_text(log_file_path(dir())); }
};

// Quotes, ampersands, pipes, percent signs, $(), backticks, tabs, backslashes and empty strings
// must each reach the client as one unchanged argument. No file named with "injected" may appear,
// which shows that no shell read them.
TEST(GameStart, ArgumentsReachTheClientWholeAndNothingElseRuns) {
  struct Case {
    std::string user, pwd;
  };
  const std::vector<Case> cases = {
      {"João da Silva", "a&b|c%d%\"e'f"},
      {"", ""},
      {"x\" & touch injected-user", "$(touch injected-pwd); touch injected-2 | `touch injected-3` %PATH%"},
      {"tab\there", "back\\slash\\\" end\\"},
  };
  for (const auto& c : cases) {
    // A new project and harness per case keep each case's record and log apart.
    GameProject project;
    BridgeHarness bridge;
    const auto s = bridge.call("execute_game", {{"user", c.user}, {"pwd", c.pwd}});
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.value.is_null());
    const json record = project.wait_record();
    // Six arguments in a fixed order, with user and pwd each joined to their prefix as a single
    // argument.
    EXPECT_EQ(record["args"], json::array({"startbypatcher", "user:" + c.user, "pwd:" + c.pwd, "game:cpw", "console:1", "nocheck"}));
    EXPECT_EQ(record["cwd"], project.client_dir().string());
    for (const auto& entry : fs::recursive_directory_iterator(project.dir())) {
      EXPECT_EQ(entry.path().filename().string().find("injected"), std::string::npos) << entry.path();
    }
    // The log names the client and the outcome, never the password.
    EXPECT_NE(project.log().find("] Caminho do jogo: " + project.client().string() + "\n"), std::string::npos);
    EXPECT_NE(project.log().find("Jogo iniciado com sucesso"), std::string::npos);
    // Skipped for an empty password, because finding "" always matches at position 0.
    if (!c.pwd.empty()) {
      EXPECT_EQ(project.log().find(c.pwd), std::string::npos);
    }
  }
}

TEST(GameStart, PlayGamePassesTheShortArgumentList) {
  GameProject project;
  BridgeHarness bridge;
  ASSERT_TRUE(bridge.call("play_game").ok);
  // play_game takes no arguments and passes only three.
  EXPECT_EQ(project.wait_record()["args"], json::array({"startbypatcher", "console:0", "nocheck"}));
}

TEST(GameStart, AClientInstalledWithoutTheExecutePermissionStarts) {
  GameProject project;
  // rw-r--r--: no execute bit for anyone, yet the client still starts.
  fs::permissions(project.client(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  BridgeHarness bridge;
  const auto s = bridge.call("execute_game", {{"user", "u"}, {"pwd", "p"}});
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(project.wait_record()["args"][1], "user:u");
}

TEST(GameStart, MissingClientFailsAndIsLogged) {
  // Both commands fail the same way, naming the full path they expected.
  for (const char* cmd : {"play_game", "execute_game"}) {
    TempProject project;
    BridgeHarness bridge;
    const auto s = bridge.call(cmd, {{"user", "u"}, {"pwd", "p"}});
    const std::string expected = "Executável não encontrado em: " + (project.dir() / "Velquo" / "x64" / "elementclient_64.exe").string();
    ASSERT_FALSE(s.ok);
    EXPECT_EQ(s.error, expected);
    const std::string log = read_text(log_file_path(project.dir()));
    EXPECT_NE(log.find("] " + expected + "\n"), std::string::npos) << log;
    // The path line is absent, so the missing client is detected before the path is logged.
    EXPECT_EQ(log.find("Caminho do jogo"), std::string::npos);
  }
}

// A folder passes the existence check but cannot be started. The path line is logged, then the
// generic start error.
TEST(GameStart, AFolderInTheClientsPlaceExistsButCannotStart) {
  TempProject project;
  fs::create_directories(project.dir() / "Velquo" / "x64" / "elementclient_64.exe");
  BridgeHarness bridge;
  const auto s = bridge.call("play_game");
  ASSERT_FALSE(s.ok);
  EXPECT_EQ(s.error, "Erro ao iniciar o jogo");
  const std::string log = read_text(log_file_path(project.dir()));
  EXPECT_NE(log.find("Caminho do jogo: "), std::string::npos);
  EXPECT_NE(log.find("] Erro ao iniciar o jogo\n"), std::string::npos);
}

// Matches on a substring anywhere in the name, with letter case counting.
TEST(GameProcessRule, ContainsTheNameWithLetterCaseCounting) {
  EXPECT_TRUE(commands::is_game_image("elementclient_64.exe"));
  EXPECT_TRUE(commands::is_game_image("elementclient_64_old.exe"));
  EXPECT_TRUE(commands::is_game_image("my-elementclient_64"));
  EXPECT_FALSE(commands::is_game_image("ELEMENTCLIENT_64.EXE"));
  EXPECT_FALSE(commands::is_game_image("Elementclient_64.exe"));
  EXPECT_FALSE(commands::is_game_image("elementclient_32.exe"));
}

// Starts a stand-in under `name` that stays for a while; gives its process id.
long start_lingering(const TempProject& project, const std::string& name) {
  const fs::path program = project.dir() / name;
  fs::copy_file(UPDATER_STAND_IN_EXE, program);
  ::setenv("STAND_IN_STAY_SECONDS", "30", 1);
  const auto ec = platform::start_detached(program, {}, project.dir());
  ::unsetenv("STAND_IN_STAY_SECONDS");
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(wait_for_file(project.dir() / "launch-record.json"));
  const long pid = json::parse(read_text(project.dir() / "launch-record.json"))["pid"].get<long>();
  // The record is removed so a later wait in the same folder sees a fresh one.
  fs::remove(project.dir() / "launch-record.json");
  return pid;
}

TEST(GameProcessCheck, SeesARunningClientByItsFullImageName) {
  TempProject project;
  // Longer than the 15 characters the kernel keeps as the process's short name.
  const long pid = start_lingering(project, "elementclient_64_old.exe");
  BridgeHarness bridge;
  const auto s = bridge.call("check_game_process");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.value, true);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(GameProcessCheck, ACaseDifferentImageNameIsListedButDoesNotMatch) {
  TempProject project;
  const long pid = start_lingering(project, "ELEMENTCLIENT_64.EXE");
  const auto names = platform::running_image_names();
  const bool listed = std::find(names.begin(), names.end(), "ELEMENTCLIENT_64.EXE") != names.end();
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(listed);
  EXPECT_FALSE(commands::is_game_image("ELEMENTCLIENT_64.EXE"));
}

TEST(GameProcessPath, IsTheRunningExecutable) {
  TempProject project;
  BridgeHarness bridge;
  const auto s = bridge.call("get_process_path");
  ASSERT_TRUE(s.ok);
  // The harness runs commands in this test process, so the answer is this process's own
  // executable.
  EXPECT_EQ(s.value, fs::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace updater::test
