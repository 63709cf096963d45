// Processes on Windows: the game client started through ShellExecuteExW with its arguments quoted by
// the command-line rules, and found again in the Toolhelp32 snapshot by its image name.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Compares byte by byte with tolower on unsigned char, so only single-byte letters fold. A
// multibyte UTF-8 letter in another case would still differ, and strings of unequal size are false
// at once.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The game folder of a project with the stand-in client as its game client.
fs::path install_client(const test::TempProject& project) {
  // The copied program is placed at Velquo/x64/elementclient_64.exe, the path the game commands
  // look for, as the missing-client error below shows.
  const fs::path dir = project.dir() / "Velquo" / "x64";
  fs::create_directories(dir);
  fs::copy_file(UPDATER_STAND_IN_EXE, dir / "elementclient_64.exe");
  return dir;
}

TEST(WindowsProcess, ExecuteGamePassesLoginAndPasswordWhole) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const fs::path client_dir = install_client(project);
  struct Case {
    std::string user, pwd;
  };
  const std::vector<Case> cases = {
      {"ana", "simples"},
      {"ana maria", "com espaço e\ttab"},
      {"aspas\"dentro", "fim com barra\\"},
      {"barras\\\\\"mistas", ""},
      {"Coração", "senha ç ã € 𝄞"},
      {"&calc", "%PATH% ^ | < >"},
  };
  // The old record is removed first, so wait_for_json can only see the record of this launch. The
  // cases cover spaces, tabs, inner quotes, trailing and mixed backslashes, an empty password,
  // text outside ASCII and shell metacharacters. Each value must arrive as one argument,
  // unchanged.
  for (const auto& c : cases) {
    fs::remove(client_dir / "launch-record.json");
    const auto s = bridge.call("execute_game", {{"user", c.user}, {"pwd", c.pwd}});
    ASSERT_TRUE(s.ok) << s.error;
    const json record = test::wait_for_json(client_dir / "launch-record.json");
    ASSERT_FALSE(record.is_null()) << c.user;
    // For example, user "ana maria" must reach the client as the single element "user:ana maria",
    // between the fixed arguments.
    const json expected = {"startbypatcher", "user:" + c.user, "pwd:" + c.pwd, "game:cpw", "console:1", "nocheck"};
    EXPECT_EQ(record["args"], expected) << c.user;
    // The client's working directory is its own folder.
    EXPECT_TRUE(same_text_ignoring_case(record["cwd"].get<std::string>(), platform::path_display_text(client_dir)))
        << record["cwd"];
  }
}

TEST(WindowsProcess, MissingClientIsReportedWithItsPath) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const auto s = bridge.call("play_game");
  ASSERT_FALSE(s.ok);
  // With no client installed, play_game fails, and its message names the full expected path in
  // display text.
  EXPECT_EQ(s.error, "Executável não encontrado em: " + platform::path_display_text(project.dir() / "Velquo" / "x64" / "elementclient_64.exe"));
}

TEST(WindowsProcess, ToolhelpSnapshotFindsTheRunningClientByImageName) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const fs::path client_dir = install_client(project);
  std::string error;
  // The variable is set only around play_game, so the started client inherits it and stays up long
  // enough to be seen. It is unset right away so that later starts do not inherit it.
  ASSERT_TRUE(platform::set_environment_variable("STAND_IN_STAY_SECONDS", "20", error)) << error;
  const auto started = bridge.call("play_game");
  platform::unset_environment_variable("STAND_IN_STAY_SECONDS");
  ASSERT_TRUE(started.ok) << started.error;
  const json record = test::wait_for_json(client_dir / "launch-record.json");
  ASSERT_FALSE(record.is_null());
  // The pid recorded by the client itself is used below to end it.
  const long pid = record["pid"].get<long>();

  // Windows file names ignore case, so the snapshot's name is compared that way here.
  const auto names = platform::running_image_names();
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return same_text_ignoring_case(n, "elementclient_64.exe"); }));
  EXPECT_EQ(bridge.call("check_game_process").value, true);
  EXPECT_TRUE(platform::program_is_running(client_dir / "elementclient_64.exe"));
  // The match is on image name, so a program that is not running gives false.
  EXPECT_FALSE(platform::program_is_running(client_dir / "other.exe"));

  // The client is ended and waited on for up to ten seconds before the last check. Only then is it
  // surely gone from the snapshot, so check_game_process can report false.
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(process, nullptr);
  ::TerminateProcess(process, 0);
  ::WaitForSingleObject(process, 10000);
  ::CloseHandle(process);
  EXPECT_EQ(bridge.call("check_game_process").value, false);
}

TEST(WindowsProcess, RunningExecutableAndTemporaryFolder) {
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  ASSERT_FALSE(ec);
  // The test binary's own path must be absolute. The temporary folder must exist and have no
  // trailing backslash, and executable_file_name adds ".exe".
  EXPECT_TRUE(same_text_ignoring_case(platform::path_display_text(exe.filename()), "updater_tests.exe"));
  EXPECT_TRUE(exe.is_absolute());
  const fs::path temp = platform::temp_dir();
  EXPECT_TRUE(fs::is_directory(temp)) << temp;
  EXPECT_NE(platform::path_display_text(temp).back(), '\\');
  EXPECT_EQ(platform::executable_file_name("updater-service"), "updater-service.exe");
}

TEST(WindowsProcess, DirectStartReportsAMissingProgram) {
  test::TempProject project;
  const auto ec = platform::start_detached(project / "missing.exe", {}, project.dir());
  ASSERT_TRUE(ec);
  // start_detached returns the Windows code itself, and its text ends with that same code 2.
  EXPECT_EQ(ec.value(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(platform::os_error_text(ec).ends_with(" (os error 2)")) << platform::os_error_text(ec);
}

}  // namespace
}  // namespace updater
