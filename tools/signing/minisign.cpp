/*
 * Reads and writes minisign public keys, secret keys and signatures with libsodium, and signs and
 * verifies with them. Each format is a few lines of text whose key material is Base64 of a fixed
 * byte layout. lines_of and from_base64 take the text apart, and the parse functions check sizes
 * and algorithm tags before copying fields out. The file-text builders and sign put the same
 * layouts back together, and secret bytes are wiped with sodium_memzero once encoded or decoded.
 */
#include "signing/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace updater::signing {

namespace {

// 104 bytes: key id, secret key and checksum, the block that the scrypt stream XORs.
constexpr std::size_t kKeynumSkSize = 8 + 64 + 32;
// 158 bytes in all: 6 of tags, 32 of salt, two 8-byte limits and the 104-byte block.
constexpr std::size_t kSecretKeySize = 2 + 2 + 2 + 32 + 8 + 8 + kKeynumSkSize;
constexpr std::uint64_t kOpsLimit = 33554432ULL;      // scrypt cost minisign writes by default
constexpr std::uint64_t kMemLimit = 1073741824ULL;

void ensure_sodium() {
  // A function-local static calls sodium_init once, however many calls come in, even from several
  // threads.
  static const int ready = sodium_init();
  (void)ready;
}

std::string to_base64(const std::uint8_t* data, std::size_t size) {
  // The encoded length counts a final NUL, and resizing to strlen drops it: 42 bytes become 56
  // characters.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Empty text is empty data; libsodium must not be handed the null buffer of an empty vector.
  if (text.empty()) return std::vector<std::uint8_t>{};
  // Decoded data is never longer than its text, so this size suffices; len gives the real size.
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  const char* end = nullptr;
  // No characters are ignored, and `end` must reach the end of the text, so trailing junk or
  // whitespace fails the decode instead of being cut off.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n' || s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A carriage return before each line feed is dropped, and so are blank lines at the end; other
// blank lines stay, so "a\n\nb" gives three lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

void store_le64(std::uint8_t* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t load_le64(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

std::optional<PublicKey> key_from_line(std::string_view line) {
  const auto raw = from_base64(trim(line));
  // A key line decodes to exactly 42 bytes: "Ed", 8 bytes of key id and 32 of key.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::array<std::uint8_t, 32> secret_checksum(const SecretKey& key) {
  std::array<std::uint8_t, 32> sum{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sum.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>("Ed"), 2);
  crypto_generichash_update(&state, key.id.data(), key.id.size());
  crypto_generichash_update(&state, key.key.data(), key.key.size());
  crypto_generichash_final(&state, sum.data(), sum.size());
  return sum;
}

bool scrypt_stream(std::uint8_t* stream, std::string_view password, const std::uint8_t* salt, std::uint64_t ops, std::uint64_t mem) {
  return crypto_pwhash_scryptsalsa208sha256(stream, kKeynumSkSize, password.data(), password.size(), salt, ops, static_cast<std::size_t>(mem)) == 0;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as the hexadecimal of its little-endian number.
  char buf[17];
  // An id stored as bytes 01 02 ... 08 reads as 0x0807060504030201 and prints as
  // "0807060504030201", with 16 upper-case digits.
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(load_le64(id.data())));
  return buf;
}

std::optional<PublicKey> parse_public_key(std::string_view text, std::string& error) {
  ensure_sodium();
  const auto from_file_text = [](std::string_view file) -> std::optional<PublicKey> {
    const auto lines = lines_of(file);
    if (lines.size() == 2 && starts_with(lines[0], "untrusted comment:")) return key_from_line(lines[1]);
    return std::nullopt;
  };
  // The three forms are tried in order: the file text, a bare key line, then the Base64 of a file
  // text.
  text = trim(text);
  if (auto key = from_file_text(text)) return key;
  if (auto key = key_from_line(text)) return key;
  if (const auto decoded = from_base64(text)) {
    if (auto key = from_file_text(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()))) return key;
  }
  error = "chave pública inválida";
  return std::nullopt;
}

std::optional<Signature> parse_signature(std::string_view text, std::string& error) {
  ensure_sodium();
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !starts_with(lines[0], "untrusted comment:") || !starts_with(lines[2], "trusted comment: ")) {
    error = "assinatura em formato inválido";
    return std::nullopt;
  }
  const auto sig = from_base64(trim(lines[1]));
  const auto global = from_base64(trim(lines[3]));
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) {
    error = "assinatura em formato inválido";
    return std::nullopt;
  }
  Signature s;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    s.prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    s.prehashed = true;
  } else {
    error = "algoritmo de assinatura desconhecido";
    return std::nullopt;
  }
  std::memcpy(s.key_id.data(), sig->data() + 2, 8);
  std::memcpy(s.signature.data(), sig->data() + 10, 64);
  // Every byte after the prefix is kept, trailing spaces included, because the global signature
  // covers the comment exactly.
  s.trusted_comment = std::string(lines[2].substr(std::strlen("trusted comment: ")));
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

std::optional<Signature> parse_signature_or_base64(std::string_view text, std::string& error) {
  // When both attempts fail, `error` keeps the message from the first; the message from the
  // decoded attempt is dropped.
  if (auto s = parse_signature(text, error)) return s;
  if (const auto decoded = from_base64(trim(text))) {
    std::string inner_error;
    if (auto s = parse_signature(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()), inner_error)) return s;
  }
  return std::nullopt;
}

std::string signature_base64(std::string_view signature_file_text) {
  ensure_sodium();
  return to_base64(reinterpret_cast<const std::uint8_t*>(signature_file_text.data()), signature_file_text.size());
}

std::string verify(const PublicKey& key, const Signature& s, std::string_view data) {
  ensure_sodium();
  if (s.key_id != key.id) return "assinatura feita com outra chave (" + key_id_text(s.key_id) + ", esperada " + key_id_text(key.id) + ")";
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int bad = 0;
  // An "ED" signature covers the unkeyed 64-byte BLAKE2b digest of the data; an "Ed" one covers
  // the data itself.
  if (s.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(s.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    bad = crypto_sign_verify_detached(s.signature.data(), bytes, data.size(), key.key.data());
  }
  if (bad != 0) return "assinatura não confere com o arquivo";
  // The global signature covers the 64 signature bytes followed by the comment. A changed comment
  // fails here, and so does a comment moved next to another signature.
  std::string covered(reinterpret_cast<const char*>(s.signature.data()), s.signature.size());
  covered += s.trusted_comment;
  if (crypto_sign_verify_detached(s.global_signature.data(), reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                                  key.key.data()) != 0) {
    return "comentário confiável da assinatura adulterado";
  }
  return "";
}

KeyPair generate_key_pair() {
  ensure_sodium();
  KeyPair pair;
  // The key id is 8 random bytes, not derived from the key; the secret key takes the same id so
  // that its signatures name this public key.
  randombytes_buf(pair.public_key.id.data(), pair.public_key.id.size());
  crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
  pair.secret_key.id = pair.public_key.id;
  return pair;
}

std::string public_key_file_text(const PublicKey& key) {
  std::array<std::uint8_t, 42> raw{};
  raw[0] = 'E';
  raw[1] = 'd';
  std::memcpy(raw.data() + 2, key.id.data(), 8);
  std::memcpy(raw.data() + 10, key.key.data(), 32);
  return "untrusted comment: minisign public key " + key_id_text(key.id) + "\n" + to_base64(raw.data(), raw.size()) + "\n";
}

std::string public_key_setting(const PublicKey& key) {
  // The whole file text, line feeds included, is put on one line; the third form in
  // parse_public_key reads it back.
  const std::string file = public_key_file_text(key);
  return to_base64(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

std::string secret_key_file_text(const SecretKey& key, std::string_view password) {
  ensure_sodium();
  std::array<std::uint8_t, kSecretKeySize> raw{};
  std::uint8_t* p = raw.data();
  std::memcpy(p, "Ed", 2);
  const bool encrypted = !password.empty();
  std::memcpy(p + 2, encrypted ? "Sc" : "\0\0", 2);
  std::memcpy(p + 4, "B2", 2);
  std::uint8_t* salt = p + 6;
  // The 104-byte block starts at offset 54, after the tags, the salt and the limits at 38 and 46.
  std::uint8_t* keynum_sk = p + 6 + 32 + 16;
  std::memcpy(keynum_sk, key.id.data(), 8);
  std::memcpy(keynum_sk + 8, key.key.data(), 64);
  const auto sum = secret_checksum(key);
  std::memcpy(keynum_sk + 72, sum.data(), 32);
  if (encrypted) {
    randombytes_buf(salt, 32);
    store_le64(p + 38, kOpsLimit);
    store_le64(p + 46, kMemLimit);
    std::array<std::uint8_t, kKeynumSkSize> stream{};
    if (!scrypt_stream(stream.data(), password, salt, kOpsLimit, kMemLimit)) {
      // Never a key marked encrypted that is not: nothing at all instead.
      sodium_memzero(raw.data(), raw.size());
      return "";
    }
    // The id and the checksum are XORed along with the key, so a wrong password also garbles the
    // checksum.
    for (std::size_t i = 0; i < kKeynumSkSize; ++i) keynum_sk[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  }
  std::string text = "untrusted comment: minisign encrypted secret key\n" + to_base64(raw.data(), raw.size()) + "\n";
  // The byte array is wiped, but the returned text still carries the key.
  sodium_memzero(raw.data(), raw.size());
  return text;
}

bool secret_key_is_encrypted(std::string_view text) {
  ensure_sodium();
  const auto lines = lines_of(text);
  const auto raw = lines.size() == 2 ? from_base64(trim(lines[1])) : std::nullopt;
  // Text that is not a well-formed 158-byte key file counts as not encrypted.
  return raw && raw->size() == kSecretKeySize && std::memcmp(raw->data() + 2, "Sc", 2) == 0;
}

std::optional<SecretKey> parse_secret_key(std::string_view text, std::string_view password, std::string& error) {
  ensure_sodium();
  const auto lines = lines_of(text);
  auto raw = lines.size() == 2 ? from_base64(trim(lines[1])) : std::nullopt;
  if (!raw || raw->size() != kSecretKeySize || std::memcmp(raw->data(), "Ed", 2) != 0 || std::memcmp(raw->data() + 4, "B2", 2) != 0) {
    error = "chave secreta em formato inválido";
    return std::nullopt;
  }
  std::uint8_t* p = raw->data();
  std::uint8_t* keynum_sk = p + 6 + 32 + 16;
  const bool encrypted = std::memcmp(p + 2, "Sc", 2) == 0;
  if (encrypted) {
    std::array<std::uint8_t, kKeynumSkSize> stream{};
    // The limits are read from the file rather than taken from the constants, so keys written at
    // other costs can still be read.
    if (!scrypt_stream(stream.data(), password, p + 6, load_le64(p + 38), load_le64(p + 46))) {
      error = "não foi possível derivar a chave da senha";
      return std::nullopt;
    }
    for (std::size_t i = 0; i < kKeynumSkSize; ++i) keynum_sk[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  } else if (p[2] != 0 || p[3] != 0) {
    error = "chave secreta em formato inválido";
    return std::nullopt;
  }
  SecretKey key;
  std::memcpy(key.id.data(), keynum_sk, 8);
  std::memcpy(key.key.data(), keynum_sk + 8, 64);
  const auto sum = secret_checksum(key);
  // A wrong password does not make decryption fail; it shows only as a checksum that does not
  // match.
  bool intact = sodium_memcmp(sum.data(), keynum_sk + 72, 32) == 0;
  // A key without password and with an all-zero checksum passes only when its last 32 bytes equal
  // the public key that its first 32 bytes, the seed, give.
  if (!intact && encrypted == false && sodium_is_zero(keynum_sk + 72, 32)) {
    // minisign leaves the checksum of a key without password empty; the key must then agree with itself.
    std::array<std::uint8_t, 32> pk{};
    std::array<std::uint8_t, 64> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), key.key.data());
    intact = sodium_memcmp(pk.data(), key.key.data() + 32, 32) == 0;
    sodium_memzero(sk.data(), sk.size());
  }
  sodium_memzero(raw->data(), raw->size());
  if (!intact) {
    error = "senha errada ou chave secreta corrompida";
    return std::nullopt;
  }
  return key;
}

std::string sign(const SecretKey& key, std::string_view data, std::string_view trusted_comment) {
  ensure_sodium();
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  // Always prehashed: "ED", the key id, then the Ed25519 signature of the 64-byte BLAKE2b digest.
  std::array<std::uint8_t, 74> sig{};
  std::memcpy(sig.data(), "ED", 2);
  std::memcpy(sig.data() + 2, key.id.data(), 8);
  crypto_sign_detached(sig.data() + 10, nullptr, digest.data(), digest.size(), key.key.data());

  // These are the same bytes that verify rebuilds: the 64 signature bytes, then the comment.
  std::string covered(reinterpret_cast<const char*>(sig.data() + 10), 64);
  covered += trusted_comment;
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(covered.data()), covered.size(), key.key.data());

  // The same signer makes release and manifest signatures: the untrusted line names the key, not a use.
  return "untrusted comment: signature from minisign secret key " + key_id_text(key.id) + "\n" + to_base64(sig.data(), sig.size()) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + to_base64(global.data(), global.size()) + "\n";
}

}  // namespace updater::signing
