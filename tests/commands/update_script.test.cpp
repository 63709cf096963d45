/*
 * Covers the commands that stage an update through a flag file or a generated script, and the
 * helpers that build the script text. The pure helpers are checked on fixed strings. The commands
 * run through BridgeHarness in a TempProject, and the full swap is followed until the script has
 * replaced the launcher, started it and removed itself. An unsafe version must be refused before
 * any file is written.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/update_script_text.h"
#include "core/host_log.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// The batch text is compared whole, in this order: wait, back up the launcher, overwrite it,
// delete the backup, start the new launcher, delete the versioned file and, last, the script
// itself through %~f0.
TEST(UpdateScriptText, BatchFormIsExact) {
  const std::string current = "C:\\Jogos Velquo\\updater.exe";
  const std::string fresh = "C:\\Jogos Velquo\\updater_0.7.0_x64_en-US.exe";
  EXPECT_EQ(commands::update_batch_text(current, fresh),
            "@echo off\n"
            "echo Iniciando atualização...\n"
            "timeout /t 2 /nobreak\n"
            "echo Fazendo backup...\n"
            "copy /Y \"C:\\Jogos Velquo\\updater.exe\" \"C:\\Jogos Velquo\\updater.exe.bak\"\n"
            "echo Copiando nova versão...\n"
            "copy /Y \"C:\\Jogos Velquo\\updater_0.7.0_x64_en-US.exe\" \"C:\\Jogos Velquo\\updater.exe\"\n"
            "echo Removendo backup...\n"
            "del \"C:\\Jogos Velquo\\updater.exe.bak\"\n"
            "echo Iniciando nova versão...\n"
            "start \"\" \"C:\\Jogos Velquo\\updater.exe\"\n"
            "echo Limpando...\n"
            "del \"C:\\Jogos Velquo\\updater_0.7.0_x64_en-US.exe\"\n"
            "del \"%~f0\"\n"
            "exit");
  // cmd would expand "%\updater.exe" ... "%" as a variable; doubled, the percent signs stay in the path.
  const std::string text = commands::update_batch_text("C:\\100%\\updater.exe", "C:\\100%\\new.exe");
  EXPECT_NE(text.find("copy /Y \"C:\\100%%\\new.exe\" \"C:\\100%%\\updater.exe\"\n"), std::string::npos) << text;
}

// Accepted versions here use only letters, digits, ".", "-", "+" and "_". Each refused case adds a
// quote, separator, space, shell or cmd metacharacter or a non-ASCII letter, or is empty.
TEST(UpdateScriptText, OnlyPlainVersionsAreSafe) {
  for (const char* ok : {"0.7.0", "1.0.0-beta.2+build_5", "v2"}) EXPECT_TRUE(commands::is_safe_script_version(ok)) << ok;
  for (const char* bad : {"", "0.7.0\"", "0.7&calc", "../x", "a/b", "a\\b", "a b", "%PATH%", "a;b", "$(id)", "`id`", "a|b", "a'b", "c:d", "ç"}) {
    EXPECT_FALSE(commands::is_safe_script_version(bad)) << bad;
  }
  // A single quote inside the text is closed, escaped and reopened, so it's becomes 'it'\''s, and
  // $HOME stays literal inside the quotes.
  EXPECT_EQ(commands::shell_single_quote("it's $HOME"), "'it'\\''s $HOME'");
}

// The flag holds exactly the given text, empty included, and writing it logs nothing.
TEST(CreateUpdateFlag, HoldsTheVersionExactly) {
  TempProject project;
  BridgeHarness bridge;
  ASSERT_TRUE(bridge.call("create_update_flag", {{"version", "0.7.0"}}).ok);
  EXPECT_EQ(read_text(project / ".update_pending"), "0.7.0");
  ASSERT_TRUE(bridge.call("create_update_flag", {{"version", ""}}).ok);
  EXPECT_TRUE(fs::exists(project / ".update_pending"));
  EXPECT_EQ(read_text(project / ".update_pending"), "");
  EXPECT_FALSE(fs::exists(log_file_path(project.dir()))) << "nothing is logged";
}

// Afterwards the project may hold only .appconfig, which shows that no script or flag was written
// for any refused version.
TEST(CreateUpdateScript, RefusesAnUnsafeVersionBeforeWritingAnything) {
  TempProject project;
  BridgeHarness bridge;
  for (const char* version : {"0.7.0\"", "0.7.0 & calc", "../../x", "0.7;rm -rf ~"}) {
    const auto s = bridge.call("create_update_script", {{"newVersion", version}});
    ASSERT_FALSE(s.ok);
    EXPECT_EQ(s.error.rfind("Erro ao criar script: ", 0), 0u) << s.error;
  }
  for (const auto& entry : fs::directory_iterator(project.dir())) EXPECT_EQ(entry.path().filename(), ".appconfig");
}

TEST(CreateUpdateScript, SwapsTheVersionedLauncherInAndStartsIt) {
  TempProject base;
  // Spaces, a quote and a dollar sign in the project folder stay data in the script.
  const fs::path project = base / "meu jogo's $HOME";
  fs::create_directories(project);
  // The command works from the current directory, so the test moves into this folder first.
  fs::current_path(project);
  fs::copy_file(UPDATER_STAND_IN_EXE, project / "updater.exe");
  fs::copy_file(UPDATER_STAND_IN_EXE, project / "updater_0.7.0_x64_en-US.exe");
  // Appending text makes the new build differ from the current launcher, so the final content
  // proves the copy happened.
  const std::string new_build = read_text(project / "updater_0.7.0_x64_en-US.exe") + "release 0.7.0";
  write_text(project / "updater_0.7.0_x64_en-US.exe", new_build);

  BridgeHarness bridge;
  const auto s = bridge.call("create_update_script", {{"newVersion", "0.7.0"}});
  ASSERT_TRUE(s.ok) << s.error;
  const std::string log = read_text(log_file_path(project));
  EXPECT_NE(log.find("] Script path: " + (project / "update.sh").string() + "\n"), std::string::npos);
  // The header is followed by a new log line that starts with "[", so the script content is a
  // separate entry.
  EXPECT_NE(log.find("] Conteúdo do script:\n[" ), std::string::npos);
  // The script is one log message, its line breaks escaped.
  EXPECT_NE(log.find("] #!/bin/sh\\necho 'Iniciando atualização...'\\nsleep 2\\n"), std::string::npos);
  EXPECT_NE(log.find("] Script iniciado com sucesso\n"), std::string::npos);

  // The script waits two seconds, then starts the new launcher and cleans up after itself.
  ASSERT_TRUE(wait_for_file(project / "launch-record.json", std::chrono::seconds(15)));
  // The script deletes itself last; waiting for that keeps the file checks below from racing it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(project / "update.sh") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The record written by the started program names the project folder as its working directory.
  EXPECT_EQ(json::parse(read_text(project / "launch-record.json"))["cwd"], project.string());
  EXPECT_EQ(read_text(project / "updater.exe"), new_build);
  EXPECT_FALSE(fs::exists(project / "updater.exe.bak"));
  EXPECT_FALSE(fs::exists(project / "updater_0.7.0_x64_en-US.exe"));
  EXPECT_FALSE(fs::exists(project / "update.sh"));
}

// No updater-service is found for this test binary, so the call settles with the system's
// missing-file text.
TEST(StartUpdate, AMissingSidecarIsReportedAndTheLauncherGoesOn) {
  TempProject project;
  BridgeHarness bridge;
  const auto s = bridge.call("start_update", {{"url", "http://127.0.0.1:1/releases/updater.exe"}, {"version", "0.7.0"}});
  ASSERT_FALSE(s.ok);
  EXPECT_EQ(s.error, "No such file or directory (os error 2)");
}

// A driver copy with updater-service beside it starts the sidecar with the URL, the driver's own
// path and the version, in that order, in the project folder. It then exits 0 without answering.
TEST(StartUpdate, StartsTheSidecarWithItsThreeArgumentsAndEnds) {
  TempProject project;
  fs::create_directories(project / "bin");
  fs::copy_file(UPDATER_BRIDGE_EXE, project / "bin" / "updater-bridge");
  fs::copy_file(UPDATER_STAND_IN_EXE, project / "bin" / "updater-service");
  const json request = {{"cmd", "start_update"}, {"callback", 2}, {"error", 3},
                        {"url", "http://127.0.0.1:8787/releases/updater.exe"}, {"version", "0.7.0"}};
  const auto r = run_child(project / "bin" / "updater-bridge", {}, project.dir(), request.dump() + "\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "") << "the call must never settle";
  ASSERT_TRUE(wait_for_file(project / "launch-record.json"));
  const json record = json::parse(read_text(project / "launch-record.json"));
  EXPECT_EQ(record["args"], json::array({"http://127.0.0.1:8787/releases/updater.exe", (project / "bin" / "updater-bridge").string(), "0.7.0"}));
  EXPECT_EQ(record["cwd"], project.dir().string());
}

}  // namespace
}  // namespace updater::test
