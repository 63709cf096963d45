/*
 * Checks a downloaded release against the announced version and platform, then moves it into the
 * launcher's place using three names: the launcher, "<launcher>.download" and "<launcher>.bak".
 * The caller needs them in this order: check_release, stage_release, keep_backup, then swap_in.
 * restore_backup and the drop functions undo those steps and ignore their own errors.
 */
#include "release_install.h"

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "signing/release_comment.h"

namespace updater::service {

namespace fs = std::filesystem;

namespace {

// Writes the whole file and flushes it to the disk, so that the rename below never exposes a partial one.
bool write_durably(const fs::path& path, std::string_view data, std::string& error) {
  platform::File f = platform::File::open(path, platform::File::Mode::Truncate, error);
  if (!f.is_open()) return false;
  // sync runs only after every byte is written; a failure in either returns false with error
  // filled.
  if (!f.write_all({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, error) || !f.sync(error)) return false;
  return true;
}

}  // namespace

namespace {

fs::path with_suffix(fs::path p, const char* suffix) {
  // Appends to the file name itself rather than adding a path element: "/opt/app/launcher" becomes
  // "/opt/app/launcher.download".
  p += platform::path_from_utf8(suffix);
  return p;
}

}  // namespace

fs::path staged_path(const fs::path& launcher) {
  return with_suffix(launcher, ".download");
}

fs::path backup_path(const fs::path& launcher) {
  return with_suffix(launcher, ".bak");
}

std::string check_release(const signing::PublicKey& key, std::string_view release, std::string_view signature_text,
                          std::string_view version, std::string_view platform) {
  std::string error;
  // The signature is parsed before the release is looked at, so a malformed signature is reported
  // even for an empty download.
  const auto signature = signing::parse_signature_or_base64(signature_text, error);
  if (!signature) return "Assinatura da versão inválida: " + error + "; atualização recusada";
  if (release.empty()) return "Versão baixada vazia; atualização recusada";
  if (const std::string why = signing::verify(key, *signature, release); !why.empty()) {
    return "Assinatura da versão não confere (" + why + "); atualização recusada";
  }
  // The signature is good; what it vouches for must be what was announced.
  const std::string signed_version = signing::comment_field(signature->trusted_comment, "version");
  // Compared exactly; a trusted comment with no version field is refused and shown as not given.
  if (signed_version != version) {
    return "A assinatura é da versão " + (signed_version.empty() ? std::string("(não indicada)") : signed_version) +
           ", não da versão anunciada " + std::string(version) + "; atualização recusada";
  }
  const std::string signed_platform = signing::comment_field(signature->trusted_comment, "platform");
  if (signed_platform != platform) {
    return "A assinatura é para a plataforma " + (signed_platform.empty() ? std::string("(não indicada)") : signed_platform) +
           ", não " + std::string(platform) + "; atualização recusada";
  }
  return "";
}

std::string stage_release(const fs::path& launcher, std::string_view release) {
  const fs::path staged = staged_path(launcher);
  std::error_code ec;
  // A staged file left by an earlier run is removed first, and a partly written one is removed
  // after a failure, so only a complete release keeps the name.
  fs::remove(staged, ec);
  std::string error;
  if (!write_durably(staged, release, error)) {
    fs::remove(staged, ec);
    return "Erro ao gravar a nova versão: " + error;
  }
  platform::mark_executable(staged);
  return "";
}

std::string keep_backup(const fs::path& launcher) {
  const fs::path backup = backup_path(launcher);
  std::error_code ec;
  fs::remove(backup, ec);
  // A hard link gives the old file a second name without copying its data; where the file system
  // refuses links, a full copy is made instead.
  fs::create_hard_link(launcher, backup, ec);
  if (ec) {
    ec.clear();
    // The link's error is cleared, so only the copy's result decides.
    fs::copy_file(launcher, backup, fs::copy_options::overwrite_existing, ec);
  }
  return ec ? "Erro ao fazer backup do launcher: " + platform::os_error_text(ec) : "";
}

std::string swap_in(const fs::path& launcher) {
  std::error_code ec;
  // One rename replaces the launcher; if it fails the launcher still holds the old program, and
  // the caller drops the staged file and the backup.
  fs::rename(staged_path(launcher), launcher, ec);
  return ec ? "Erro ao colocar a nova versão no lugar: " + platform::os_error_text(ec) : "";
}

void restore_backup(const fs::path& launcher) {
  std::error_code ec;
  // Errors are dropped: with no backup present the launcher stays as it is.
  fs::rename(backup_path(launcher), launcher, ec);
}

void drop_backup(const fs::path& launcher) {
  std::error_code ec;
  fs::remove(backup_path(launcher), ec);
}

void drop_staged(const fs::path& launcher) {
  std::error_code ec;
  fs::remove(staged_path(launcher), ec);
}

}  // namespace updater::service
