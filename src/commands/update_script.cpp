/*
 * Implements three commands that work in the current directory. One writes the update flag with
 * the given version. One writes an update script in the platform's script language and starts it.
 * One starts the sidecar detached and ends this process. Each resolves its directory first and
 * turns any system error into an Outcome error with a Portuguese message, and success answers
 * null. The script command checks the version before building any path, then logs each path and
 * the whole script text.
 */
#include "commands/update_script.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "commands/file_steps.h"
#include "commands/update_flag.h"
#include "commands/update_script_text.h"
#include "core/config.h"
#include "core/host_log.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"

namespace updater::commands {

namespace fs = std::filesystem;

namespace {

// Paths as shown in log lines and inside the script text.
std::string text(const fs::path& p) {
  return platform::path_display_text(p);
}

}  // namespace

Outcome create_update_flag(CommandContext& ctx) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return Outcome::error("Erro ao obter diretório atual: " + platform::os_error_text(ec));
  // The flag goes to the current directory, the same folder create_update_script puts its script
  // and executables in.
  if (std::string error; !write_update_flag(cwd, ctx.args.str(0), error)) return Outcome::error("Erro ao criar arquivo de flag: " + error);
  return Outcome::null();
}

Outcome create_update_script(CommandContext& ctx) {
  const std::string& version = ctx.args.str(0);
  write_log("=== Iniciando criação do script de atualização ===");
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return Outcome::error("Erro ao obter diretório atual: " + platform::os_error_text(ec));
  write_log("Diretório atual: " + text(cwd));

  // The version becomes part of a file name and of the script's text; anything beyond a plain version
  // could reach another file or add a command.
  if (!is_safe_script_version(version)) {
    return Outcome::error("Erro ao criar script: versão inválida (use apenas letras, dígitos, '.', '-', '_' e '+')");
  }
  // One test picks both the file name and the script text below, so a batch script never lands in
  // update.sh.
  const bool batch = platform::native_script_language() == platform::ScriptLanguage::Batch;
  const std::string current = text(cwd / "updater.exe");
  // For version 1.2.0 this is updater_1.2.0_x64_en-US.exe beside updater.exe, built as UTF-8 and
  // turned into a native path.
  const std::string fresh = text(cwd / platform::path_from_utf8("updater_" + version + "_x64_en-US.exe"));
  const fs::path script = cwd / (batch ? "update.bat" : "update.sh");
  write_log("Executável atual: " + current);
  write_log("Novo executável: " + fresh);
  write_log("Script path: " + text(script));

  const std::string content = batch ? update_batch_text(current, fresh) : update_shell_text(current, fresh);
  write_log("Conteúdo do script:");
  write_log(content);

  // The script is fully written before it starts, since its last lines delete the new executable
  // and the script itself.
  if (std::string error; !write_whole_file(script, content, error)) return Outcome::error("Erro ao criar script: " + error);
  write_log("Script criado com sucesso, executando...");
  // start_script yields an error code that is set only on failure, so a set code ends the command
  // with its system text.
  if (const auto started = platform::start_script(script, cwd)) {
    return Outcome::error("Erro ao executar script: " + platform::os_error_text(started));
  }
  write_log("Script iniciado com sucesso");
  return Outcome::null();
}

// Hands the update over to the sidecar in the running executable's folder, not the current
// directory.
Outcome start_update(CommandContext& ctx) {
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  const fs::path sidecar = exe.parent_path() / platform::executable_file_name(config::kSidecarName);
  const fs::path cwd = fs::current_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  // Sidecar arguments, in order: the first argument, this executable's path as UTF-8, then the
  // second argument; it runs in the current directory.
  if (const auto started = platform::start_detached(sidecar, {ctx.args.str(0), platform::path_to_utf8(exe), ctx.args.str(1)}, cwd)) {
    return Outcome::error(platform::os_error_text(started));
  }
  // On success the process ends here, so no Outcome is returned.
  platform::exit_process(0);
}

}  // namespace updater::commands
