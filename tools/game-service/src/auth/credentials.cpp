/*
 * Password hashing and verification use libsodium's argon2id string format, bearer tokens come
 * from libsodium's random bytes, SHA-256 comes from OpenSSL's EVP digest, and times become ISO
 * 8601 UTC text with milliseconds. Every libsodium entry point calls ensure_sodium first, so the
 * library is initialised before any use. cost_of turns a PasswordCost into one pair of passes and
 * memory, and both hashing and needs_rehash use that pair, so they always agree on what the
 * current cost is.
 */
#include "auth/credentials.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace game_service {
namespace {

// The static local is initialised only once, even when threads race to get here; sodium_init
// returns a negative value only on failure, so after a failed start every later call throws rather
// than hashing with an unready library.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium failed to initialise");
}

// The time is truncated to whole milliseconds, split into seconds for gmtime_r and a remainder for
// the fraction: 1700000000123 ms gives seconds 1700000000 and the suffix ".123Z".
std::string iso_time(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // The 19 characters of the date and time plus ".123Z" and the terminator fit easily in 48 bytes.
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms % 1000));
  return out;
}

}  // namespace

namespace {

// The ops field is the number of passes, and mem is the memory in bytes that one hash takes while
// it runs.
struct HashCost {
  unsigned long long ops;
  size_t mem;
};

// Interactive: 19 MiB and 2 passes, the smallest memory that current guidance for interactive sign-ins
// accepts (equal in strength to 46 MiB with one pass), so that the hashes a server runs at once
// (one per core, see HashingPool) fit a small machine; docs/deploy-nginx.md explains the choice.
HashCost cost_of(PasswordCost cost) {
  switch (cost) {
    case PasswordCost::Moderate:
      return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    case PasswordCost::Minimum:
      return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    case PasswordCost::Interactive:
      break;
  }
  // Interactive, and any value the switch does not list, lands here: 2 passes over 19 << 20 =
  // 19,922,944 bytes.
  return {2, size_t{19} << 20};
}

}  // namespace

// crypto_pwhash_str_alg writes a NUL-terminated string into a buffer of STRBYTES, with a fresh
// salt and the parameters in it; a nonzero result becomes nullopt, not an exception.
std::optional<std::string> hash_password(std::string_view password, PasswordCost cost) {
  ensure_sodium();
  const HashCost c = cost_of(cost);
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), c.ops, c.mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out.data());
}

// The same cost_of pair as hash_password is compared here, so a hash made before the cost setting
// changed reports true.
bool needs_rehash(const std::string& encoded, PasswordCost cost) {
  ensure_sodium();
  const HashCost c = cost_of(cost);
  return crypto_pwhash_str_needs_rehash(encoded.c_str(), c.ops, c.mem) != 0;
}

// The parameters and salt are read from `encoded` itself, and a zero result is the only case that
// counts as a match.
bool verify_password(const std::string& encoded, std::string_view password) {
  ensure_sodium();
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

// The 32 random bytes encode to 43 URL-safe characters with no padding; the array also holds the
// terminator, and the raw bytes are wiped once the text exists.
std::string new_bearer_token() {
  ensure_sodium();
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)> text{};
  sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(raw.data(), raw.size());
  return std::string(text.data());
}

// For SHA-256, EVP_Digest sets len to 32; each byte becomes two lowercase digits, high half first,
// which gives 64 characters.
std::string sha256_hex(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

std::string iso_time_now() { return iso_time(std::chrono::system_clock::now()); }

std::string iso_time_in_hours(int hours) {
  return iso_time(std::chrono::system_clock::now() + std::chrono::hours(hours));
}

// A negative `seconds` gives a moment in the past, and zero gives the same as iso_time_now.
std::string iso_time_in_seconds(long long seconds) {
  return iso_time(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
}

}  // namespace game_service
