#include "commands/game.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/host_log.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"

namespace updater::commands {

namespace fs = std::filesystem;

namespace {

Outcome fail_logged(std::string text) {
  write_log(text);
  return Outcome::error(std::move(text));
}

// Both start commands: only the argument list differs. The arguments never reach the log, since one
// of them carries the account's password.
Outcome start_client(const std::vector<std::string>& args) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return fail_logged("Erro ao obter diretório atual: " + platform::os_error_text(ec));

  const fs::path client_dir = cwd / "Velquo" / "x64";
  const fs::path client = client_dir / "elementclient_64.exe";
  const std::string client_text = platform::path_display_text(client);
  // Anything at that path counts, a folder too; starting a folder then fails below.
  if (fs::symlink_status(client, ec).type() == fs::file_type::not_found || ec) {
    return fail_logged("Executável não encontrado em: " + client_text);
  }
  write_log("Caminho do jogo: " + client_text);

  // A client that the update run put in place was written as a plain file, without the execute
  // permission that Windows does not have; the launcher grants it, as it does to its own executables.
  platform::mark_executable(client);
  if (platform::shell_start(client, args, client_dir)) return fail_logged("Erro ao iniciar o jogo");
  write_log("Jogo iniciado com sucesso");
  return Outcome::null();
}

}  // namespace

bool is_game_image(std::string_view image_name) {
  return image_name.find("elementclient_64") != std::string_view::npos;
}

Outcome play_game(CommandContext&) {
  return start_client({"startbypatcher", "console:0", "nocheck"});
}

Outcome execute_game(CommandContext& ctx) {
  return start_client({"startbypatcher", "user:" + ctx.args.str(0), "pwd:" + ctx.args.str(1), "game:cpw", "console:1", "nocheck"});
}

Outcome check_game_process(CommandContext&) {
  return Outcome::value(platform::any_running_image(is_game_image));
}

Outcome get_process_path(CommandContext&) {
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  return Outcome::value(platform::path_display_text(exe));
}

}  // namespace updater::commands
