// Release signatures in the minisign formats (Ed25519 through libsodium), so that releases signed by our
// release tool and by the standard minisign program are read the same way.
//
//   public key file   "untrusted comment: ...\n" + Base64("Ed" | key id (8) | public key (32)) + "\n"
//   build setting     Base64 of the whole public key file text (152 characters)
//   signature file    "untrusted comment: ...\n" + Base64(algorithm (2) | key id (8) | signature (64)) + "\n"
//                     "trusted comment: ...\n" + Base64(global signature (64)) + "\n"
//                     algorithm "Ed": the signature covers the file; "ED": it covers BLAKE2b-512 of the file.
//                     The global signature covers the signature followed by the trusted comment's text.
//   secret key file   "untrusted comment: ...\n" + Base64("Ed" | kdf "Sc" or 0,0 | "B2" | salt (32) |
//                     opslimit (8, LE) | memlimit (8, LE) | key id (8) | secret key (64) | checksum (32)),
//                     the last 104 bytes XORed with scrypt(password) when kdf is "Sc"; checksum is
//                     BLAKE2b-256("Ed" | key id | secret key).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater::signing {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
  KeyId id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's Ed25519 secret key (seed and public key)
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key from a public key file's text, its bare key line, or the Base64 of the file text (the build
// setting). Empty result and `error` set when none of these.
std::optional<PublicKey> parse_public_key(std::string_view text, std::string& error);
std::optional<Signature> parse_signature(std::string_view text, std::string& error);
// A signature file's text, or the Base64 of it (as release records and HTTP headers carry it).
std::optional<Signature> parse_signature_or_base64(std::string_view text, std::string& error);
// The Base64 of a signature file's text, for carrying it on one line.
std::string signature_base64(std::string_view signature_file_text);
// `password` is used only for an encrypted key.
bool secret_key_is_encrypted(std::string_view text);
std::optional<SecretKey> parse_secret_key(std::string_view text, std::string_view password, std::string& error);

// "" when `signature` was made over `data` by the owner of `key`, otherwise the reason.
std::string verify(const PublicKey& key, const Signature& signature, std::string_view data);

struct KeyPair {
  PublicKey public_key;
  SecretKey secret_key;
};
KeyPair generate_key_pair();

std::string public_key_file_text(const PublicKey& key);
std::string public_key_setting(const PublicKey& key);
// Encrypted with scrypt at minisign's own cost settings when `password` is not empty; "" when the key
// derivation fails (it needs 1 GiB of memory).
std::string secret_key_file_text(const SecretKey& key, std::string_view password);
// A prehashed ("ED") signature file for `data`.
std::string sign(const SecretKey& key, std::string_view data, std::string_view trusted_comment);

std::string key_id_text(const KeyId& id);

}  // namespace updater::signing
