// The batch update script under cmd: swaps the versioned launcher in and starts it again.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/host_log.h"
#include "platform/path_display.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(WindowsUpdateScript, SwapsTheVersionedLauncherInAndStartsIt) {
  test::TempProject base;
  // Spaces, an ampersand and a percent sign in the project folder stay part of the paths.
  const fs::path project = base / "meu jogo & 100%";
  fs::create_directories(project);
  fs::current_path(project);
  fs::copy_file(UPDATER_STAND_IN_EXE, project / "updater.exe");
  fs::copy_file(UPDATER_STAND_IN_EXE, project / "updater_0.7.0_x64_en-US.exe");
  const std::string new_build = test::read_text(project / "updater_0.7.0_x64_en-US.exe") + "release 0.7.0";
  test::write_text(project / "updater_0.7.0_x64_en-US.exe", new_build);

  test::BridgeHarness bridge;
  const auto s = bridge.call("create_update_script", {{"newVersion", "0.7.0"}});
  ASSERT_TRUE(s.ok) << s.error;
  const std::string script = test::read_text(project / "update.bat");
  EXPECT_TRUE(script.starts_with("@echo off\necho Iniciando atualização...\ntimeout /t 2 /nobreak\n")) << script;

  // The script waits two seconds, then starts the new launcher and deletes itself.
  const json record = test::wait_for_json(project / "launch-record.json", std::chrono::seconds(30));
  ASSERT_FALSE(record.is_null());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while ((fs::exists(project / "update.bat") || fs::exists(project / "updater_0.7.0_x64_en-US.exe")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(record["cwd"], platform::path_display_text(project));
  EXPECT_EQ(test::read_text(project / "updater.exe"), new_build);
  EXPECT_FALSE(fs::exists(project / "updater.exe.bak"));
  EXPECT_FALSE(fs::exists(project / "updater_0.7.0_x64_en-US.exe"));
  // The script's deletion of itself ("del %~f0") is left unchecked: Wine's cmd cannot delete the
  // batch file it runs, Windows' can.
}

}  // namespace
}  // namespace updater
