/*
 * Computes and checks HMAC-SHA256 signatures of payment notifications with libsodium. Both public
 * functions go through the same hmac helper, so a signature produced by one verifies with the
 * other.
 */
#include "payments/payment_signature.h"

#include <sodium.h>

#include <array>

namespace game_service {
namespace {

using Mac = std::array<unsigned char, crypto_auth_hmacsha256_BYTES>;

Mac hmac(std::string_view secret, std::string_view body) {
  // The multi-part form takes a key of any length (the one-shot form wants exactly 32 bytes).
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  Mac mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  // The state holds key-derived material, so it is wiped before returning.
  sodium_memzero(&state, sizeof state);
  return mac;
}

}  // namespace

std::string payment_signature(std::string_view secret, std::string_view body) {
  Mac mac = hmac(secret, body);
  // The extra byte holds the terminating NUL that sodium_bin2hex writes; it is removed afterwards.
  std::string hex(mac.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
  hex.pop_back();
  return hex;
}

bool payment_signature_matches(std::string_view secret, std::string_view body, std::string_view header) {
  // An empty secret refuses every signature.
  if (secret.empty()) return false;
  constexpr std::string_view kPrefix = "sha256=";
  if (header.substr(0, kPrefix.size()) == kPrefix) header.remove_prefix(kPrefix.size());
  // Exactly 64 hex digits must remain after the optional prefix. hex2bin must also fill all 32
  // bytes, so any non-hex character fails.
  if (header.size() != crypto_auth_hmacsha256_BYTES * 2) return false;
  Mac given{};
  size_t length = 0;
  if (sodium_hex2bin(given.data(), given.size(), header.data(), header.size(), nullptr, &length, nullptr) != 0 ||
      length != given.size())
    return false;
  Mac expected = hmac(secret, body);
  return sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace game_service
