// updater-service: the sidecar that replaces the launcher executable once the launcher has ended.
//
//   updater-service <release address> <launcher path> <version>
//
// Started by the launcher's `start_update` in the project folder (its working directory). Its steps:
//   1. wait for the launcher at <launcher path> to end;
//   2. download the release and its detached signature (the release address followed by ".sig");
//   3. verify the signature against the launcher-update public key (the build setting
//      UPDATER_UPDATE_PUBKEY; development builds may take it from the environment variable of the same
//      name), and that its trusted comment names <version> and this system's platform;
//   4. write the release beside the launcher and run it with --version: it must answer <version>;
//   5. keep the old launcher as "<launcher path>.bak" and rename the release over the launcher;
//   6. start the new launcher and watch it for a few seconds: one that dies at once is replaced by the
//      backup again.
// Every road ends with a launcher started in the project folder: the new one, or the old one after a
// refusal. A refused version is recorded in ".appconfig/refused_update.json" first, so that the old
// launcher's update check does not hand it over again; the record is written as the hand-over begins,
// so that a sidecar that never finishes (killed, power cut) does not bring the same release back either.
// A launcher that has not ended after a minute (a second copy, a message box left open) is left as it
// is, and the record as it was: the release is offered again at the launcher's next start.
// Each step is written to ".appconfig/updater-service.log" in the project folder, beside the host log,
// which the restarted launcher deletes at its start.
//
// Exit status: 0 after an update, 1 when the update was refused or failed, 2 on a wrong command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/build_settings.h"
#include "core/config.h"
#include "core/host_log.h"
#include "core/refused_update.h"
#include "host/update_check.h"
#include "launcher_process.h"
#include "platform/http_client.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "platform/program_args.h"
#include "platform/release_platform.h"
#include "release_install.h"
#include "signing/minisign.h"

namespace {

namespace fs = std::filesystem;
using updater::write_log;

constexpr auto kLauncherExitWait = std::chrono::seconds(60);
constexpr auto kDownloadTimeout = std::chrono::minutes(10);
constexpr auto kVersionAnswerLimit = std::chrono::seconds(10);
// A launcher that is still up after this long has shown its window; one that ended with an error before
// it did not start.
constexpr auto kStartWatch = std::chrono::seconds(5);

constexpr const char* kUsage =
    "usage: updater-service <release address> <launcher path> <version>\n"
    "\n"
    "Replaces the launcher at <launcher path> with the release at <release address> once the launcher has\n"
    "ended, and starts it again in the current folder (the project folder). The release must be signed by\n"
    "the launcher-update key with a trusted comment naming <version> and this system's platform, and must\n"
    "answer <version> to --version; otherwise the old launcher is kept, the refusal is recorded in\n"
    ".appconfig/refused_update.json and the old launcher is started again. Its steps are logged in\n"
    ".appconfig/updater-service.log.\n"
    "\n"
    "Exit status: 0 after an update, 1 when it was refused or failed, 2 on a wrong command line.\n";

std::string text(const fs::path& p) {
  return updater::platform::path_display_text(p);
}

// Test builds can be stopped dead right after a named step (UPDATER_SERVICE_STOP_AFTER), the way a
// power cut or a kill would stop them, to show that every step leaves a launcher that starts.
void stop_point(const char* step) {
  if (!updater::build::kTestHooks) return;
  const char* wanted = std::getenv("UPDATER_SERVICE_STOP_AFTER");
  if (wanted != nullptr && std::string(wanted) == step) {
    write_log(std::string("Parada de teste após a etapa ") + step);
    std::_Exit(137);  // no clean-up at all, as a kill leaves it
  }
}

// Test builds may shorten the wait (UPDATER_SERVICE_EXIT_WAIT_SECONDS).
std::chrono::seconds launcher_exit_wait() {
  if (updater::build::kTestHooks) {
    if (const char* wait = std::getenv("UPDATER_SERVICE_EXIT_WAIT_SECONDS")) return std::chrono::seconds(std::atoi(wait));
  }
  return kLauncherExitWait;
}

bool wait_for_exit(const fs::path& launcher) {
  const auto deadline = std::chrono::steady_clock::now() + launcher_exit_wait();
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

// "" when `version` may replace this build's launcher: a semantic version newer than our own.
std::string check_announced(const std::string& version) {
  using namespace updater::update_check;
  const auto announced = parse_semver(version);
  if (!announced) return "Versão anunciada inválida: " + version + "; atualização recusada";
  const auto own = parse_semver(updater::config::kVersion);
  if (own && compare(*announced, *own) <= 0) {
    return "A versão anunciada " + version + " não é mais nova que a " + updater::config::kVersion + "; atualização recusada";
  }
  return "";
}

// Steps 2 to 5; "" once the new launcher is in place, otherwise why the old one stays.
std::string put_release_in_place(const std::string& url, const fs::path& launcher, const fs::path& project, const std::string& version) {
  namespace svc = updater::service;
  std::string key_error;
  const auto key = updater::signing::parse_public_key(updater::config::settings().update_public_key, key_error);
  if (!key) return "Chave pública de atualização ausente ou inválida; atualização recusada";
  if (std::string why = check_announced(version); !why.empty()) return why;

  std::string release, signature, error;
  write_log("Baixando " + url);
  if (!download(url, release, error)) return "Erro ao baixar a versão: " + error;
  write_log("Baixados " + std::to_string(release.size()) + " bytes");
  if (!download(url + ".sig", signature, error)) return "Erro ao baixar a assinatura: " + error;
  stop_point("downloaded");

  if (std::string why = svc::check_release(*key, release, signature, version, updater::platform::release_platform()); !why.empty()) {
    return why;
  }
  write_log("Assinatura verificada: versão " + version + " para " + updater::platform::release_platform());
  stop_point("verified");

  if (std::string why = svc::stage_release(launcher, release); !why.empty()) return why;
  stop_point("staged");
  const auto answer = svc::ask_version(svc::staged_path(launcher), project, kVersionAnswerLimit);
  if (!answer.answered) {
    svc::drop_staged(launcher);
    return "A nova versão não informou sua versão (" + answer.problem + "); atualização recusada";
  }
  if (answer.version != version) {
    svc::drop_staged(launcher);
    return "A nova versão se identifica como " + answer.version + ", não como a versão anunciada " + version + "; atualização recusada";
  }
  write_log("A nova versão se identifica como " + answer.version);
  stop_point("probed");

  if (std::string why = svc::keep_backup(launcher); !why.empty()) {
    svc::drop_staged(launcher);
    return why;
  }
  stop_point("backed-up");
  if (std::string why = svc::swap_in(launcher); !why.empty()) {
    svc::drop_staged(launcher);
    svc::drop_backup(launcher);
    return why;
  }
  write_log("Nova versão colocada no lugar do launcher");
  stop_point("swapped");
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // The launcher's path may have accents: on Windows argv would carry it in the ANSI code page.
  const std::vector<std::string> args = updater::platform::program_arguments(argc, argv);
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& url = args[1];
  const fs::path launcher = updater::platform::path_from_utf8(args[2]);
  const std::string& version = args[3];
  std::error_code ec;
  const fs::path project = fs::current_path(ec);

  // The launcher started at the end deletes "updater.log" at its start; these lines must stay.
  updater::set_log_file_name("updater-service.log");
  // Each line marks a step of the swap that a kill or a power cut may end: none may be left waiting.
  updater::set_log_written_at_once(true);
  write_log("=== updater-service: atualização do launcher para a versão " + version + " ===");
  write_log("Launcher: " + text(launcher));
  write_log("Endereço da versão: " + url);
  // One hand-over per announced version, whatever happens next: until this run ends well, the version
  // counts as refused. What was recorded before comes back if this run never touches the launcher.
  const auto earlier = updater::read_refused_update(project);
  if (const std::string error = updater::record_refused_update(project, {version, "atualização iniciada e não concluída"}); !error.empty()) {
    write_log("Erro ao registrar a atualização em andamento: " + error);
  }

  if (!wait_for_exit(launcher)) {
    // Still running (a second copy, a message box left open): nothing was handed over, so the launcher is
    // neither replaced nor started a second time, and the release is not held against: the next start's
    // update check offers it again.
    write_log("O launcher não terminou; atualização cancelada, será tentada de novo no próximo início");
    if (earlier) {
      updater::record_refused_update(project, *earlier);
    } else {
      updater::clear_refused_update(project);
    }
    return 1;
  }
  write_log("Launcher encerrado");
  stop_point("waited");

  if (const std::string why = put_release_in_place(url, launcher, project, version); !why.empty()) {
    write_log(why);
    write_log("O launcher instalado foi mantido");
    remember_refusal(project, version, why);
    start_launcher(launcher, project);
    return 1;
  }

  // The new executable must start and stay up; otherwise the old one comes back.
  const auto watched = updater::service::start_and_watch(launcher, project, kStartWatch);
  if (watched.start_error || !watched.died.empty()) {
    const std::string why = "A nova versão não iniciou (" +
                            (watched.start_error ? updater::platform::os_error_text(watched.start_error) : watched.died) + ")";
    write_log(why + "; restaurando backup...");
    updater::service::restore_backup(launcher);
    remember_refusal(project, version, why);
    start_launcher(launcher, project);
    return 1;
  }
  write_log("Launcher iniciado: " + text(launcher));
  stop_point("started");
  updater::service::drop_backup(launcher);
  updater::clear_refused_update(project);
  write_log("Launcher atualizado para a versão " + version + " e iniciado novamente");
  return 0;
}
