/*
 * Host commands that report where the updater runs and replace its executable. Temporary-folder
 * helpers list entries once and take the first whose full display path contains ".tmp.exe". Three
 * flows use them. move_new_exe copies the found file over updater.exe behind a .bak copy and
 * exits. replace_current_exe stages it as updater.new.exe, writes the update flag with the version
 * and exits. replace_updater_executable instead swaps a versioned file beside the running
 * executable by two renames, undoing the first if the second fails. replace_executable overwrites
 * the running executable in place from a given path.
 */
#include "commands/self_replace.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/update_flag.h"
#include "core/host_log.h"
#include "core/quiet_fs.h"
#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"

namespace updater::commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTempMarker = ".tmp.exe";

// Display text is used both in log lines and in the values handed back to the page.
std::string text(const fs::path& p) {
  return platform::path_display_text(p);
}

bool copy_replacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// regular_file is false both for other kinds of entry and when the entry's type could not be read.
struct TempEntry {
  fs::path path;
  bool regular_file = false;
};

// The temporary folder's entries in listing order; entries that cannot be read are skipped. `ec` is set
// only when the folder itself cannot be listed.
std::vector<TempEntry> list_temp(const fs::path& temp, std::error_code& ec, bool log_each) {
  std::vector<TempEntry> entries;
  fs::directory_iterator it(temp, ec);
  if (ec) return entries;
  // An error while stepping ends the listing early. The entries gathered so far are kept, and `ec`
  // stays clear.
  for (std::error_code step; it != fs::directory_iterator(); it.increment(step)) {
    if (step) break;
    std::error_code type_ec;
    // is_regular_file follows symbolic links, so a link to a file counts as a file.
    const bool regular = it->is_regular_file(type_ec);
    if (log_each) write_log("Encontrado: " + text(it->path()));
    entries.push_back({it->path(), regular && !type_ec});
  }
  return entries;
}

// The marker is searched for anywhere in the whole path text, not just at its end.
// "x.tmp.exe.part" matches, and so does every entry if the temporary folder's own path holds the
// marker.
bool has_temp_marker(const fs::path& p) {
  return text(p).find(kTempMarker) != std::string::npos;
}

constexpr const char* kNoTempExecutable = "Não foi possível encontrar o executável temporário";

// The first marked entry of the listing (only regular files when `files_only`), with the log line that
// says which was taken or that none was.
const TempEntry* first_marked(const std::vector<TempEntry>& entries, bool files_only) {
  // Directory iteration order is not specified, so when several entries are marked, which one is
  // taken depends on the listing.
  for (const auto& entry : entries) {
    if ((entry.regular_file || !files_only) && has_temp_marker(entry.path)) {
      write_log("Encontrado executável temporário: " + text(entry.path));
      return &entry;
    }
  }
  write_log(kNoTempExecutable);
  return nullptr;
}

// A version that would leave the file name "updater_{version}_x64_en-US.exe" (a separator, a drive
// colon, a step up, a NUL) is taken as naming no file.
bool version_names_a_file(const std::string& version) {
  // The explicit length 4 keeps the NUL in the search set, since the literal would otherwise end
  // before it. ".." is refused anywhere, so "1..2" is refused as well as "../x".
  return version.find_first_of(std::string("/\\:\0", 4)) == std::string::npos && version.find("..") == std::string::npos;
}

}  // namespace

Outcome get_current_exe_path(CommandContext&) {
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  return Outcome::value(text(exe));
}

Outcome get_install_dir(CommandContext&) {
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  // The install folder is the running executable's folder, not the current directory that other
  // commands here use.
  return Outcome::value(text(exe.parent_path()));
}

Outcome set_msi_install_dir(CommandContext& ctx) {
  const std::string& path = ctx.args.str(0);
  // The environment cannot hold a NUL; cutting the value there would set another folder.
  if (path.find('\0') != std::string::npos) return Outcome::error("Valor inválido para INSTALLDIR: contém o caractere NUL");
  std::string error;
  if (!platform::set_environment_variable("INSTALLDIR", path, error)) return Outcome::error(error);
  return Outcome::null();
}

// Both paths are built from the current directory and are not checked for existence.
Outcome get_updater_paths(CommandContext&) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return Outcome::error("Erro ao obter diretório atual: " + platform::os_error_text(ec));
  return Outcome::value(json::array({text(cwd / "updater.exe"), text(cwd / "updater.new.exe")}));
}

// A folder that cannot be listed gives an empty array, not an error, because `ec` is never checked
// here. Every entry is logged, and only regular files are returned.
Outcome find_temp_exe(CommandContext&) {
  const fs::path temp = platform::temp_dir();
  write_log("Procurando em: " + text(temp));
  std::error_code ec;
  json found = json::array();
  for (const auto& entry : list_temp(temp, ec, true)) {
    if (entry.regular_file && has_temp_marker(entry.path)) found.push_back(text(entry.path));
  }
  write_log("Arquivos encontrados: " + std::to_string(found.size()));
  return Outcome::value(found);
}

Outcome move_new_exe(CommandContext&) {
  write_log("=== Iniciando processo de atualização do executável ===");
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) {
    std::string message = "Erro ao obter diretório atual: " + platform::os_error_text(ec);
    write_log(message);
    return Outcome::error(message);
  }
  const fs::path current = cwd / "updater.exe";
  const fs::path backup = cwd / "updater.exe.bak";
  write_log("Diretório atual: " + text(cwd));
  write_log("Executável atual: " + text(current));

  const fs::path temp = platform::temp_dir();
  write_log("Procurando em: " + text(temp));
  const auto entries = list_temp(temp, ec, false);
  if (ec) return Outcome::error("Erro ao ler diretório temp: " + platform::os_error_text(ec));
  const TempEntry* chosen = first_marked(entries, true);
  if (chosen == nullptr) return Outcome::error(kNoTempExecutable);

  write_log("Criando backup em: " + text(backup));
  // Any earlier updater.exe.bak is overwritten.
  if (!copy_replacing(current, backup, ec)) return Outcome::error("Erro ao fazer backup: " + platform::os_error_text(ec));

  write_log("Copiando novo executável...");
  if (!copy_replacing(chosen->path, current, ec)) {
    const std::string copy_error = platform::os_error_text(ec);
    write_log("Erro ao copiar, restaurando backup...");
    std::error_code ignored;
    // The restore's own result is ignored, and the backup is removed whether or not the restore
    // worked.
    copy_replacing(backup, current, ignored);
    remove_quietly(backup);
    return Outcome::error("Erro ao copiar executável: " + copy_error);
  }
  platform::mark_executable(current);
  remove_quietly(backup);
  write_log("=== Executável atualizado com sucesso! ===");
  // Exits with status 0 instead of answering the page once the copy is in place.
  platform::exit_process(0);
}

// updater.exe itself is left untouched here. Only the staged copy and the flag are written before
// exiting.
Outcome replace_current_exe(CommandContext& ctx) {
  const std::string& version = ctx.args.str(0);
  write_log("=== Iniciando substituição do executável ===");
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return Outcome::error("Erro ao obter diretório atual: " + platform::os_error_text(ec));
  const fs::path staged = cwd / "updater.new.exe";
  write_log("Diretório atual: " + text(cwd));
  write_log("Executável atual: " + text(cwd / "updater.exe"));

  const auto entries = list_temp(platform::temp_dir(), ec, false);
  if (ec) return Outcome::error("Erro ao ler diretório temp: " + platform::os_error_text(ec));
  // Any entry counts here, folders included: a folder listed first is taken and its copy fails.
  const TempEntry* chosen = first_marked(entries, false);
  if (chosen == nullptr) return Outcome::error(kNoTempExecutable);

  write_log("Copiando arquivo temporário para: " + text(staged));
  if (!copy_replacing(chosen->path, staged, ec)) return Outcome::error("Erro ao copiar arquivo temporário: " + platform::os_error_text(ec));
  // Checked after the copy reports success, as a second confirmation that the staged file is
  // there.
  if (!path_exists(staged)) return Outcome::error("Arquivo não foi copiado corretamente");
  platform::mark_executable(staged);

  // The flag is written after staging, so it exists only once updater.new.exe is in place.
  if (std::string error; !write_update_flag(cwd, version, error)) return Outcome::error("Erro ao criar arquivo de flag: " + error);
  write_log("Arquivos preparados para atualização");
  write_log("Encerrando aplicativo para completar atualização...");
  platform::exit_process(0);
}

Outcome replace_executable(CommandContext& ctx) {
  const fs::path fresh = ctx.args.path(0);
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  write_log("Substituindo executável: " + ctx.args.str(0) + " -> " + text(exe));
  // The pause comes before the executable is overwritten in place. No backup is kept, so a failed
  // copy leaves whatever the copy left.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (!copy_replacing(fresh, exe, ec)) return Outcome::error("Erro ao substituir executável: " + platform::os_error_text(ec));
  platform::mark_executable(exe);
  write_log("Executável substituído com sucesso");
  return Outcome::null();
}

Outcome replace_updater_executable(CommandContext& ctx) {
  const std::string& version = ctx.args.str(0);
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  if (ec) return Outcome::error(platform::os_error_text(ec));
  const fs::path dir = exe.parent_path();
  if (dir.empty()) return Outcome::error("Não foi possível encontrar o diretório do executável");
  write_log("Diretório atual: " + text(dir));
  write_log("Executável atual: " + text(exe));

  // With version "1.2.3" this is "updater_1.2.3_x64_en-US.exe" beside the executable. The log text
  // is built separately through lossy_utf8.
  const fs::path fresh = dir / platform::path_from_utf8("updater_" + version + "_x64_en-US.exe");
  const std::string fresh_text = text(dir) + std::string(1, fs::path::preferred_separator) + platform::lossy_utf8("updater_" + version + "_x64_en-US.exe");
  write_log("Procurando novo executável: " + fresh_text);
  // The version is checked before the existence test, so "..\x" is reported as not found without
  // touching the file system.
  if (!version_names_a_file(version) || !path_exists(fresh)) {
    std::string message = "Novo executável não encontrado: " + fresh_text;
    write_log(message);
    return Outcome::error(message);
  }

  const fs::path backup = dir / "updater_old.exe";
  write_log("Criando backup: " + text(backup));
  fs::rename(exe, backup, ec);
  if (ec) {
    std::string message = "Erro ao fazer backup do executável atual: " + platform::os_error_text(ec);
    write_log(message);
    return Outcome::error(message);
  }
  write_log("Movendo novo executável...");
  fs::rename(fresh, exe, ec);
  if (ec) {
    std::string message = "Erro ao substituir executável: " + platform::os_error_text(ec);
    std::error_code ignored;
    // The rollback puts the old executable back. Its own failure is ignored, and the error
    // reported is the second rename's.
    fs::rename(backup, exe, ignored);
    write_log(message);
    return Outcome::error(message);
  }
  platform::mark_executable(exe);
  write_log("Removendo backup...");
  // remove returns false when there was nothing to remove, so a warning is logged only when an
  // error code was set.
  if (!fs::remove(backup, ec) || ec) {
    // A missing backup is no failure worth a warning; one that stays is.
    if (ec) write_log("Aviso: Não foi possível remover backup: " + platform::os_error_text(ec));
  }
  write_log("Executável atualizado com sucesso!");
  return Outcome::null();
}

}  // namespace updater::commands
