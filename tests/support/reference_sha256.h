// SHA-256 from OpenSSL, in lowercase hexadecimal: the reference the host's digests are checked against
// in the Linux tests (the Windows build has no OpenSSL).
#pragma once

#include <openssl/sha.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace updater::test {

inline std::string reference_sha256(std::span<const std::uint8_t> data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(data.data(), data.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : md) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

inline std::string reference_sha256(std::string_view text) {
  return reference_sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace updater::test
