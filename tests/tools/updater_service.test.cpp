// The sidecar end to end: a launcher stand-in, releases signed by the minisign program, served over HTTP
// on loopback. Releases are small shell programs that answer --version as a launcher does and, started
// without arguments, run the stand-in (which records its start) or fail.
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

constexpr const char* kReleaseComment = "version:0.7.0 platform:linux-x86_64";

std::string setting_of(const fs::path& pub_file) {
  std::string error;
  const auto key = signing::parse_public_key(read_text(pub_file), error);
  EXPECT_TRUE(key) << error;
  return key ? signing::public_key_setting(*key) : "";
}

// A release program that says `version` and, started as a launcher, ends with `start_status` (0: it
// runs the stand-in, which records the start).
std::string release_program(const std::string& version, int start_status = 0) {
  std::string text = "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'updater " + version + "'; exit 0; fi\n";
  if (start_status != 0) return text + "exit " + std::to_string(start_status) + "\n";
  return text + "exec '" + std::string(UPDATER_STAND_IN_EXE) + "'\n";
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
    publish(release_program("0.7.0"), kReleaseComment);
  }

  // Signs `body` with the release key under `comment` and serves both.
  void publish(const std::string& body, const std::string& comment) {
    release = body;
    write_text(dir() / "keys" / "updater.exe", body);
    const std::string sign = "cd keys && minisign -S -s release.key -m updater.exe -x updater.exe.sig -t '" + comment + "' >/dev/null";
    EXPECT_EQ(std::system(sign.c_str()), 0);
    serve(body, read_text(dir() / "keys" / "updater.exe.sig"));
  }
  void serve(const std::string& body, const std::string& sig) {
    server.set("/releases/updater.exe", {200, body});
    server.set("/releases/updater.exe.sig", sig.empty() ? CannedResponse{404, "not found"} : CannedResponse{200, sig});
  }
  std::string url() const { return server.base() + "/releases/updater.exe"; }
  fs::path record() const { return dir() / "launch-record.json"; }
  std::string log() const { return read_text(dir() / ".appconfig" / "updater-service.log"); }

  ChildResult run_sidecar(const std::string& version = "0.7.0", const char* pub = "release.pub") {
    return run_child(UPDATER_SERVICE_EXE, {url(), (dir() / "updater.exe").string(), version}, dir(), "",
                     {{"UPDATER_UPDATE_PUBKEY", setting_of(dir() / "keys" / pub)}});
  }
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
  EXPECT_EQ(json::parse(read_text(project.record()))["cwd"], project.dir().string());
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

TEST(UpdaterService, RefusesWhatIsNotTheAnnouncedReleaseAndKeepsTheOldLauncher) {
  struct Case {
    const char* name;
    std::string body;         // the release served ("" : the signed one)
    const char* comment;      // trusted comment it is signed under (nullptr: served unsigned or as is)
    const char* announced;    // version handed to the sidecar
    const char* pub;          // key the sidecar checks against
    const char* reason;       // start of the recorded reason
  };
  const std::vector<Case> cases = {
      {"tampered", "tamper", kReleaseComment, "0.7.0", "release.pub", "Assinatura da versão não confere"},
      {"unsigned", "unsigned", nullptr, "0.7.0", "release.pub", "Erro ao baixar a assinatura"},
      {"wrong key", "", kReleaseComment, "0.7.0", "other.pub", "Assinatura da versão não confere"},
      // A release signed once cannot come back under another version, nor for another system.
      {"older release", "", "version:0.6.9 platform:linux-x86_64", "0.7.0", "release.pub", "A assinatura é da versão 0.6.9"},
      {"comment without version", "", "timestamp:1\tfile:updater.exe\thashed", "0.7.0", "release.pub",
       "A assinatura é da versão (não indicada)"},
      {"other platform", "", "version:0.7.0 platform:windows-x86_64", "0.7.0", "release.pub", "A assinatura é para a plataforma windows"},
      {"not newer", "", "version:0.6.0 platform:linux-x86_64", "0.6.0", "release.pub", "A versão anunciada 0.6.0 não é mais nova"},
      // Signed as 0.7.0, but the program is another build.
      {"program says 0.6.0", release_program("0.6.0"), kReleaseComment, "0.7.0", "release.pub", "A nova versão se identifica como 0.6.0"},
      {"program does not answer", "#!/bin/sh\nexit 0\n", kReleaseComment, "0.7.0", "release.pub", "A nova versão não informou sua versão"},
      // Put in place, it dies at once: the old launcher comes back.
      {"crashes at start", release_program("0.7.0", 3), kReleaseComment, "0.7.0", "release.pub",
       "A nova versão não iniciou (terminou com o código 3)"},
  };
  for (const auto& c : cases) {
    SidecarProject project;
    if (c.body == "tamper") {
      std::string body = project.release;
      body[body.size() - 3] ^= 1;
      project.serve(body, read_text(project / "keys" / "updater.exe.sig"));
    } else if (c.body == "unsigned") {
      project.serve(project.release, "");
    } else if (c.comment != nullptr) {
      project.publish(c.body.empty() ? project.release : c.body, c.comment);
    }

    EXPECT_EQ(project.run_sidecar(c.announced, c.pub).exit_status, 1) << c.name;
    EXPECT_EQ(read_text(project / "updater.exe"), project.old_launcher) << c.name;
    EXPECT_FALSE(fs::exists(project / "updater.exe.bak")) << c.name;
    EXPECT_FALSE(fs::exists(project / "updater.exe.download")) << c.name;
    // The old launcher's next update check must not be handed the same release again.
    const auto refused = read_refused_update(project.dir());
    ASSERT_TRUE(refused) << c.name;
    EXPECT_EQ(refused->version, c.announced) << c.name;
    EXPECT_EQ(refused->reason.rfind(c.reason, 0), 0u) << c.name << ": " << refused->reason;
    EXPECT_NE(project.log().find("] " + refused->reason), std::string::npos) << c.name << "\n" << project.log();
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
