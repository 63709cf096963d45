// updater-release: key pair and signatures for launcher releases, in the minisign formats (so the
// standard minisign program can sign and check them too).
//
//   updater-release keygen <public key file> <secret key file>
//   updater-release sign <secret key file> <release file> [trusted comment]   writes <release file>.sig
//   updater-release verify <public key file> <release file> [signature file]
//   updater-release pubkey-setting <public key file>      prints the UPDATER_UPDATE_PUBKEY build setting
//
// The secret key is protected by a password when one is given: from the environment variable
// UPDATER_RELEASE_KEY_PASSWORD, or typed at the terminal (not echoed). Without a terminal and without the
// variable the key is written unprotected. Neither the key nor the password is ever printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/new_file.h"
#include "signing/minisign.h"

namespace {

namespace fs = std::filesystem;
namespace sg = updater::signing;

int usage() {
  std::fprintf(stderr,
               "uso:\n"
               "  updater-release keygen <chave pública> <chave secreta>\n"
               "  updater-release sign <chave secreta> <arquivo> [comentário confiável]\n"
               "  updater-release verify <chave pública> <arquivo> [assinatura]\n"
               "  updater-release pubkey-setting <chave pública>\n");
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "updater-release: %s\n", message.c_str());
  return 1;
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

bool write_new_file(const fs::path& path, const std::string& content, bool owner_only, std::string& error) {
  if (updater::platform::write_new_file(path, content, owner_only, error)) return true;
  error = path.string() + ": " + error;
  return false;
}

std::string prompt_hidden(const char* prompt) {
  std::fprintf(stderr, "%s", prompt);
  std::string line = updater::platform::read_line_hidden();
  std::fprintf(stderr, "\n");
  return line;
}

// The password from the environment, else from the terminal; "" when there is neither.
std::string password(bool confirm) {
  if (auto env = updater::platform::environment_variable("UPDATER_RELEASE_KEY_PASSWORD")) return *env;
  if (!updater::platform::stdin_is_terminal()) return "";
  std::string first = prompt_hidden("Senha da chave secreta (vazia para nenhuma): ");
  if (confirm && !first.empty() && prompt_hidden("Repita a senha: ") != first) {
    std::fprintf(stderr, "updater-release: as senhas não conferem\n");
    std::exit(1);
  }
  return first;
}

int keygen(const fs::path& pub_path, const fs::path& sec_path) {
  if (fs::exists(pub_path) || fs::exists(sec_path)) return fail("um dos arquivos de chave já existe; nada foi alterado");
  const std::string pass = password(true);
  const auto pair = sg::generate_key_pair();
  std::string error;
  if (!write_new_file(sec_path, sg::secret_key_file_text(pair.secret_key, pass), true, error)) return fail(error);
  if (!write_new_file(pub_path, sg::public_key_file_text(pair.public_key), false, error)) return fail(error);
  std::printf("Chave %s criada.\nUPDATER_UPDATE_PUBKEY=%s\n", sg::key_id_text(pair.public_key.id).c_str(),
              sg::public_key_setting(pair.public_key).c_str());
  if (pass.empty()) std::fprintf(stderr, "updater-release: aviso: a chave secreta foi gravada sem senha\n");
  return 0;
}

int sign(const fs::path& sec_path, const fs::path& file, const std::string& comment_arg) {
  std::string sec_text, data, error;
  if (!read_file(sec_path, sec_text)) return fail(sec_path.string() + ": " + std::strerror(errno));
  if (!read_file(file, data)) return fail(file.string() + ": " + std::strerror(errno));
  const auto key = sg::parse_secret_key(sec_text, password(false), error);
  if (!key) return fail(error);
  const std::string comment = comment_arg.empty()
                                  ? "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + file.filename().string() + "\thashed"
                                  : comment_arg;
  const fs::path sig_path = file.string() + ".sig";
  const fs::path partial = sig_path.string() + ".partial";
  fs::remove(partial);
  if (!write_new_file(partial, sg::sign(*key, data, comment), false, error)) return fail(error);
  std::error_code ec;
  fs::rename(partial, sig_path, ec);
  if (ec) return fail(sig_path.string() + ": " + ec.message());
  std::printf("Assinatura gravada em %s\n", sig_path.string().c_str());
  return 0;
}

int verify(const fs::path& pub_path, const fs::path& file, const fs::path& sig_arg) {
  std::string pub_text, data, sig_text, error;
  const fs::path sig_path = sig_arg.empty() ? fs::path(file.string() + ".sig") : sig_arg;
  if (!read_file(pub_path, pub_text)) return fail(pub_path.string() + ": " + std::strerror(errno));
  if (!read_file(file, data)) return fail(file.string() + ": " + std::strerror(errno));
  if (!read_file(sig_path, sig_text)) return fail(sig_path.string() + ": " + std::strerror(errno));
  const auto key = sg::parse_public_key(pub_text, error);
  if (!key) return fail(error);
  const auto signature = sg::parse_signature(sig_text, error);
  if (!signature) return fail(error);
  if (const std::string why = sg::verify(*key, *signature, data); !why.empty()) return fail(why);
  std::printf("Assinatura válida (comentário confiável: %s)\n", signature->trusted_comment.c_str());
  return 0;
}

int pubkey_setting(const fs::path& pub_path) {
  std::string pub_text, error;
  if (!read_file(pub_path, pub_text)) return fail(pub_path.string() + ": " + std::strerror(errno));
  const auto key = sg::parse_public_key(pub_text, error);
  if (!key) return fail(error);
  std::printf("%s\n", sg::public_key_setting(*key).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  if (cmd == "keygen" && argc == 4) return keygen(argv[2], argv[3]);
  if (cmd == "sign" && (argc == 4 || argc == 5)) return sign(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (cmd == "verify" && (argc == 4 || argc == 5)) return verify(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (cmd == "pubkey-setting" && argc == 3) return pubkey_setting(argv[2]);
  return usage();
}
