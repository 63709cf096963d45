#include "commands/digest.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "platform/file.h"

namespace updater::commands {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx_);
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(ctx_);
}

void Sha256::update(std::span<const std::uint8_t> data) {
  if (!data.empty()) EVP_DigestUpdate(ctx_, data.data(), data.size());
}

std::string Sha256::hex_digest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, md, &len);
  EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

std::string sha256_hex(std::span<const std::uint8_t> data) {
  Sha256 h;
  h.update(data);
  return h.hex_digest();
}

bool sha256_file_hex(const std::filesystem::path& path, std::string& hex, std::string& error,
                     const std::function<void(std::uint64_t total, std::size_t piece)>& on_read) {
  platform::File f = platform::File::open(path, platform::File::Mode::Read, error);
  if (!f.is_open()) return false;
  std::uint64_t total = 0;
  if (on_read && !f.length(total, error)) return false;
  Sha256 hash;
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    std::size_t got = 0;
    if (!f.read_some(buffer, got, error)) return false;
    if (got == 0) break;
    hash.update({buffer.data(), got});
    if (on_read) on_read(total, got);
  }
  hex = hash.hex_digest();
  return true;
}

}  // namespace updater::commands
