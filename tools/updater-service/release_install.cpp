#include "release_install.h"

#include <sodium.h>

#include <vector>

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/process.h"

namespace updater::service {

namespace fs = std::filesystem;

namespace {

fs::path backup_of(const fs::path& launcher) {
  return launcher.string() + ".bak";
}

// The release may come as the signature file itself or Base64 of it (as release records carry it).
std::optional<signing::Signature> read_signature(std::string_view text, std::string& error) {
  if (auto s = signing::parse_signature(text, error)) return s;
  std::vector<unsigned char> decoded(text.size());
  std::size_t len = 0;
  std::string trimmed(text);
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) trimmed.pop_back();
  if (sodium_base642bin(decoded.data(), decoded.size(), trimmed.data(), trimmed.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) == 0) {
    std::string inner_error;
    if (auto s = signing::parse_signature(std::string_view(reinterpret_cast<const char*>(decoded.data()), len), inner_error)) return s;
  }
  return std::nullopt;
}

// Writes the whole file and flushes it to the disk, so that the rename below never exposes a partial one.
bool write_durably(const fs::path& path, std::string_view data, std::string& error) {
  platform::File f = platform::File::open(path, platform::File::Mode::Truncate, error);
  if (!f.is_open()) return false;
  if (!f.write_all({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, error) || !f.sync(error)) return false;
  return true;
}

}  // namespace

InstallOutcome install_release(const fs::path& launcher, const signing::PublicKey& key, std::string_view release,
                               std::string_view signature_text) {
  std::string error;
  const auto signature = read_signature(signature_text, error);
  if (!signature) return {false, "Assinatura da versão inválida: " + error + "; atualização recusada"};
  if (release.empty()) return {false, "Versão baixada vazia; atualização recusada"};
  if (const std::string why = signing::verify(key, *signature, release); !why.empty()) {
    return {false, "Assinatura da versão não confere (" + why + "); atualização recusada"};
  }

  const fs::path staged = launcher.string() + ".download";
  const fs::path backup = backup_of(launcher);
  std::error_code ec;
  if (!write_durably(staged, release, error)) {
    fs::remove(staged, ec);
    return {false, "Erro ao gravar a nova versão: " + error};
  }
  platform::mark_executable(staged);
  fs::rename(launcher, backup, ec);
  if (ec) {
    const std::string reason = platform::os_error_text(ec);
    fs::remove(staged, ec);
    return {false, "Erro ao fazer backup do launcher: " + reason};
  }
  fs::rename(staged, launcher, ec);
  if (ec) {
    const std::string reason = platform::os_error_text(ec);
    restore_backup(launcher);
    fs::remove(staged, ec);
    return {false, "Erro ao colocar a nova versão no lugar: " + reason};
  }
  return {true, "Assinatura verificada; nova versão colocada no lugar do launcher"};
}

void restore_backup(const fs::path& launcher) {
  std::error_code ec;
  fs::rename(backup_of(launcher), launcher, ec);
}

void drop_backup(const fs::path& launcher) {
  std::error_code ec;
  fs::remove(backup_of(launcher), ec);
}

}  // namespace updater::service
