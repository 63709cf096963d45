/*
 * Swaps a launcher executable staged by an earlier run into place at start-up. When the pending
 * flag exists, the current executable is renamed aside, the fresh one takes its name, and the old
 * copy and the flag are removed.
 */
#include "core/pending_update.h"

#include <system_error>

#include "core/host_log.h"
#include "core/quiet_fs.h"
#include "platform/os_error.h"

namespace updater {

namespace fs = std::filesystem;

void apply_pending_update(const fs::path& project_dir) {
  const fs::path flag = project_dir / ".update_pending";
  if (!path_exists(flag)) return;
  write_log("Encontrada atualização pendente");

  const fs::path current = project_dir / "updater.exe";
  const fs::path fresh = project_dir / "updater.new.exe";
  const fs::path old = project_dir / "updater.old.exe";

  // A flag without a staged executable has nothing to apply and is dropped.
  if (!path_exists(fresh)) {
    remove_quietly(flag);
    return;
  }
  write_log("Aplicando atualização...");

  std::error_code ec;
  // The backup comes first so that a failed second rename can put the original back.
  fs::rename(current, old, ec);
  if (ec) {
    write_log("Erro ao fazer backup: " + platform::os_error_text(ec));
    remove_quietly(flag);
    return;
  }
  fs::rename(fresh, current, ec);
  if (ec) {
    write_log("Erro ao mover novo executável: " + platform::os_error_text(ec));
    std::error_code ignored;
    // Restoring the backup is best effort; its failure is not logged.
    fs::rename(old, current, ignored);
    remove_quietly(flag);
    return;
  }
  write_log("Atualização aplicada com sucesso!");
  remove_quietly(old);
  remove_quietly(flag);
}

void apply_pending_update() {
  std::error_code ec;
  const auto cwd = fs::current_path(ec);
  if (ec) return;
  apply_pending_update(cwd);
}

}  // namespace updater
