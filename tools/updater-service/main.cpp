// updater-service: the sidecar that replaces the launcher executable once the launcher has ended.
//
//   updater-service <release address> <launcher path> <version>
//
// Started by the launcher's `start_update` in the project folder (its working directory). It waits for
// the launcher at <launcher path> to end, downloads the release and its detached signature (the release
// address followed by ".sig"), and verifies the signature against the launcher-update public key (the
// build setting UPDATER_UPDATE_PUBKEY; development builds may take it from the environment variable of
// the same name). Only a release signed by that key is put in place, with the old executable kept as
// "<launcher path>.bak" until the new one has started; any failure restores it. The launcher is then
// started again in the project folder, the new one or, after a failure, the old one; a refused or failed
// version is recorded in ".appconfig/refused_update.json" first, so that the old launcher's update check
// does not hand it over again. Each step is written to ".appconfig/updater-service.log" in the project
// folder, beside the host log, which the restarted launcher deletes at its start.
//
// Exit status: 0 after an update, 1 when the update was refused or failed, 2 on a wrong command line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/host_log.h"
#include "core/refused_update.h"
#include "platform/http_client.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "release_install.h"
#include "signing/minisign.h"

namespace {

namespace fs = std::filesystem;
using updater::write_log;

constexpr auto kLauncherExitWait = std::chrono::seconds(60);
constexpr auto kDownloadTimeout = std::chrono::minutes(10);

std::string text(const fs::path& p) {
  return updater::platform::path_display_text(p);
}

bool wait_for_exit(const fs::path& launcher) {
  const auto deadline = std::chrono::steady_clock::now() + kLauncherExitWait;
  while (updater::platform::program_is_running(launcher)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// The body of a successful GET, or the reason it could not be had.
bool download(const std::string& url, std::string& body, std::string& error) {
  updater::platform::HttpRequest request;
  request.url = url;
  request.headers = {{"User-Agent", std::string("updater-service/") + updater::config::kVersion}};
  request.timeout = kDownloadTimeout;
  auto result = updater::platform::http_fetch(request);
  if (!result.response) {
    error = result.error;
    return false;
  }
  if (result.response->status < 200 || result.response->status > 299) {
    error = "status " + std::to_string(result.response->status);
    return false;
  }
  body = std::move(result.response->body);
  return true;
}

void start_launcher(const fs::path& launcher, const fs::path& project) {
  if (const auto ec = updater::platform::start_detached(launcher, {}, project)) {
    write_log("Não foi possível iniciar o launcher: " + updater::platform::os_error_text(ec));
  } else {
    write_log("Launcher iniciado: " + text(launcher));
  }
}

// The old launcher is about to start again and will check for updates: it must not be handed the same
// release once more, or the two would hand over to each other for ever.
void remember_refusal(const fs::path& project, const std::string& version, const std::string& reason) {
  if (const std::string error = updater::record_refused_update(project, {version, reason}); !error.empty()) {
    write_log("Erro ao registrar a versão recusada: " + error);
  } else {
    write_log("A versão " + version + " não será oferecida de novo até que o serviço anuncie outra");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: updater-service <endereço da versão> <caminho do launcher> <versão>\n");
    return 2;
  }
  const std::string url = argv[1];
  const fs::path launcher = argv[2];
  const std::string version = argv[3];
  std::error_code ec;
  const fs::path project = fs::current_path(ec);

  // The launcher started at the end deletes "updater.log" at its start; these lines must stay.
  updater::set_log_file_name("updater-service.log");
  write_log("=== updater-service: atualização do launcher para a versão " + version + " ===");
  write_log("Launcher: " + text(launcher));
  write_log("Endereço da versão: " + url);

  if (!wait_for_exit(launcher)) {
    // Still running: it was not handed over, so it is neither replaced nor started a second time.
    write_log("O launcher não terminou; atualização cancelada");
    return 1;
  }
  write_log("Launcher encerrado");

  const auto outcome = [&]() -> updater::service::InstallOutcome {
    std::string key_error;
    const auto key = updater::signing::parse_public_key(updater::config::settings().update_public_key, key_error);
    if (!key) return {false, "Chave pública de atualização ausente ou inválida; atualização recusada"};

    std::string release, signature, error;
    write_log("Baixando " + url);
    if (!download(url, release, error)) return {false, "Erro ao baixar a versão: " + error};
    write_log("Baixados " + std::to_string(release.size()) + " bytes");
    if (!download(url + ".sig", signature, error)) return {false, "Erro ao baixar a assinatura: " + error};
    return updater::service::install_release(launcher, *key, release, signature);
  }();

  if (!outcome.installed) {
    write_log(outcome.message);
    write_log("O launcher instalado foi mantido");
    remember_refusal(project, version, outcome.message);
    start_launcher(launcher, project);
    return 1;
  }
  write_log(outcome.message);
  // The new executable must start; otherwise the old one comes back.
  if (const auto start_ec = updater::platform::start_detached(launcher, {}, project)) {
    const std::string why = "Não foi possível iniciar a nova versão: " + updater::platform::os_error_text(start_ec);
    write_log(why + "; restaurando backup...");
    updater::service::restore_backup(launcher);
    remember_refusal(project, version, why);
    start_launcher(launcher, project);
    return 1;
  }
  updater::service::drop_backup(launcher);
  updater::clear_refused_update(project);
  write_log("Launcher atualizado para a versão " + version + " e iniciado novamente");
  return 0;
}
