// The sidecar end to end: a real launcher stand-in, releases signed by the minisign program, served
// over HTTP on loopback.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/refused_update.h"
#include "signing/minisign.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"
#include "support/static_http_server.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

std::string setting_of(const fs::path& pub_file) {
  std::string error;
  const auto key = signing::parse_public_key(read_text(pub_file), error);
  EXPECT_TRUE(key) << error;
  return key ? signing::public_key_setting(*key) : "";
}

struct SidecarProject : TempProject {
  StaticHttpServer server;
  std::string old_launcher;
  std::string release;

  SidecarProject() {
    fs::create_directories(dir() / "keys");
    EXPECT_EQ(std::system("cd keys && minisign -G -W -p release.pub -s release.key >/dev/null && "
                          "minisign -G -W -p other.pub -s other.key >/dev/null"),
              0);
    fs::copy_file(UPDATER_STAND_IN_EXE, dir() / "updater.exe");
    old_launcher = read_text(dir() / "updater.exe");
    // The new build: the same runnable program with a version stamp after it.
    release = old_launcher + "\nrelease 0.7.0\n";
    write_text(dir() / "keys" / "updater.exe", release);
    EXPECT_EQ(std::system("cd keys && minisign -S -s release.key -m updater.exe -x updater.exe.sig >/dev/null"), 0);
    serve(release, read_text(dir() / "keys" / "updater.exe.sig"));
  }

  void serve(const std::string& body, const std::string& sig) {
    server.set("/releases/updater.exe", {200, body});
    if (sig.empty()) {
      server.set("/releases/updater.exe.sig", {404, "not found"});
    } else {
      server.set("/releases/updater.exe.sig", {200, sig});
    }
  }
  std::string url() const { return server.base() + "/releases/updater.exe"; }
  fs::path record() const { return dir() / "launch-record.json"; }
  std::string log() const { return read_text(dir() / ".appconfig" / "updater-service.log"); }
};

TEST(UpdaterService, StartUpdateHandsOverAndASignedReleaseReplacesTheLauncher) {
  SidecarProject project;
  // A refusal of an earlier release no longer matters once one is installed.
  ASSERT_EQ(record_refused_update(project.dir(), {"0.6.5", "Erro ao baixar a versão: status 503"}), "");
  // The launcher that runs is the headless driver under the launcher's name, with the sidecar beside it.
  fs::copy_file(UPDATER_BRIDGE_EXE, project / "updater.exe", fs::copy_options::overwrite_existing);
  fs::copy_file(UPDATER_SERVICE_EXE, project / "updater-service");
  const json request = {{"cmd", "start_update"}, {"callback", 2}, {"error", 3}, {"url", project.url()}, {"version", "0.7.0"}};
  const auto r = run_child(project / "updater.exe", {}, project.dir(), request.dump() + "\n",
                           {{"UPDATER_UPDATE_PUBKEY", setting_of(project / "keys" / "release.pub")}});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");

  ASSERT_TRUE(wait_for_file(project.record(), std::chrono::seconds(30))) << project.log();
  EXPECT_EQ(read_text(project / "updater.exe"), project.release);
  const json record = json::parse(read_text(project.record()));
  EXPECT_EQ(record["program"], (project / "updater.exe").string());
  EXPECT_EQ(record["cwd"], project.dir().string());
  // Give the sidecar a moment to tidy up after starting the new launcher.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (project.log().find("iniciado novamente") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(project.log().find("] Launcher atualizado para a versão 0.7.0 e iniciado novamente\n"), std::string::npos) << project.log();
  EXPECT_FALSE(fs::exists(project / "updater.exe.bak"));
  EXPECT_FALSE(fs::exists(project / "updater.exe.download"));
  EXPECT_FALSE(read_refused_update(project.dir()));
}

TEST(UpdaterService, RefusesWhatIsNotAnAuthenticReleaseAndKeepsTheOldLauncher) {
  struct Case {
    const char* name;
    bool tamper, truncate, unsigned_release, wrong_key;
  };
  const std::vector<Case> cases = {
      {"tampered", true, false, false, false},
      {"truncated", false, true, false, false},
      {"unsigned", false, false, true, false},
      {"wrong key", false, false, false, true},
  };
  for (const auto& c : cases) {
    SidecarProject project;
    std::string body = project.release;
    if (c.tamper) body[body.size() - 3] ^= 1;
    if (c.truncate) body.resize(body.size() / 2);
    project.serve(body, c.unsigned_release ? "" : read_text(project / "keys" / "updater.exe.sig"));
    const fs::path pub = project / "keys" / (c.wrong_key ? "other.pub" : "release.pub");

    const auto r = run_child(UPDATER_SERVICE_EXE, {project.url(), (project / "updater.exe").string(), "0.7.0"}, project.dir(), "",
                             {{"UPDATER_UPDATE_PUBKEY", setting_of(pub)}});
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_EQ(read_text(project / "updater.exe"), project.old_launcher) << c.name;
    EXPECT_FALSE(fs::exists(project / "updater.exe.bak")) << c.name;
    EXPECT_FALSE(fs::exists(project / "updater.exe.download")) << c.name;
    EXPECT_NE(project.log().find("] O launcher instalado foi mantido\n"), std::string::npos) << c.name << "\n" << project.log();
    // The old launcher's next update check must not be handed the same release again.
    const auto refused = read_refused_update(project.dir());
    ASSERT_TRUE(refused) << c.name;
    EXPECT_EQ(refused->version, "0.7.0") << c.name;
    EXPECT_NE(project.log().find("] " + refused->reason + "\n"), std::string::npos) << c.name << ": " << refused->reason;
    // The old launcher is started again, and it still runs.
    ASSERT_TRUE(wait_for_file(project.record())) << c.name;
    fs::remove(project.record());
    EXPECT_EQ(run_child(project / "updater.exe", {}, project.dir()).exit_status, 0) << c.name;
    EXPECT_TRUE(fs::exists(project.record())) << c.name;
  }
}

TEST(UpdaterService, WithoutAKeyNothingIsInstalled) {
  SidecarProject project;
  const auto r = run_child(UPDATER_SERVICE_EXE, {project.url(), (project / "updater.exe").string(), "0.7.0"}, project.dir(), "",
                           {{"UPDATER_UPDATE_PUBKEY", ""}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_text(project / "updater.exe"), project.old_launcher);
  EXPECT_NE(project.log().find("Chave pública de atualização ausente ou inválida"), std::string::npos);
  EXPECT_EQ(read_refused_update(project.dir())->version, "0.7.0");
}

}  // namespace
}  // namespace updater::test
