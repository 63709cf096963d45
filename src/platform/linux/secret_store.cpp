/*
 * Seals secrets with libsodium's secretbox under a random per-user key kept in an owner-only file
 * in the user data directory, and opens them again. protect_secret reads the key, or creates one
 * when it is missing or the wrong size, and stores nonce plus box as base64 behind a marker
 * prefix. unprotect_secret reverses each step and returns nullopt on any failure. Key bytes are
 * wiped from memory after each use.
 */
#include "platform/secret_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/user_dirs.h"

namespace updater::platform {

namespace {

namespace fs = std::filesystem;

// Prefix of every stored value; anything without it is not opened.
constexpr std::string_view kMarker = "sbx1:";
constexpr const char* kKeyFileName = "secret-store.key";
using Key = std::vector<unsigned char>;

fs::path key_path() {
  return user_data_dir() / kKeyFileName;
}

bool sodium_ready() {
  // A function-local static, so sodium_init runs once and later calls reuse its result.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Reads the key; false when it is missing, unreadable or not a key.
bool read_key(Key& key) {
  std::vector<std::uint8_t> raw;
  std::string ignored;
  // A file of the wrong length counts as unreadable, which lets key_for_writing replace it.
  if (!read_whole(key_path(), raw, ignored) || raw.size() != crypto_secretbox_KEYBYTES) {
    sodium_memzero(raw.data(), raw.size());
    return false;
  }
  key.assign(raw.begin(), raw.end());
  sodium_memzero(raw.data(), raw.size());
  return true;
}

// A new random key, written to a private neighbour file and put in place whole: a reader never sees a
// half-written key. `replace` puts it over an existing (damaged) key file; otherwise a key that another
// process created meanwhile wins.
bool create_key(bool replace, std::string& error) {
  const fs::path dir = user_data_dir();
  if (!create_dir_all(dir, error)) return false;
  ::chmod(dir.c_str(), 0700);

  // Eight random bytes give a 16-character hex suffix plus the terminating zero, so creators
  // running at once pick distinct temporary names.
  unsigned char name_bytes[8];
  randombytes_buf(name_bytes, sizeof name_bytes);
  char suffix[2 * sizeof name_bytes + 1];
  sodium_bin2hex(suffix, sizeof suffix, name_bytes, sizeof name_bytes);
  Key key(crypto_secretbox_KEYBYTES);
  randombytes_buf(key.data(), key.size());
  const fs::path tmp = dir / (std::string(kKeyFileName) + ".tmp-" + suffix);

  // O_EXCL with mode 0600: the temporary file is new and owner-only from the start.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = last_os_error_text();
    return false;
  }
  // fsync makes the key durable before any name points at it.
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  const int write_errno = errno;
  ::close(fd);
  sodium_memzero(key.data(), key.size());
  if (!written) {
    ::unlink(tmp.c_str());
    error = os_error_text(write_errno);
    return false;
  }
  // rename replaces a damaged key in one step; link fails with EEXIST when a key already exists,
  // leaving in place a key that another process created.
  const int placed = replace ? ::rename(tmp.c_str(), key_path().c_str()) : ::link(tmp.c_str(), key_path().c_str());
  const int place_errno = errno;
  ::unlink(tmp.c_str());
  // Losing that race is success: the caller reads back the winner's key.
  if (placed != 0 && !(place_errno == EEXIST && !replace)) {
    error = os_error_text(place_errno);
    return false;
  }
  sync_dir(dir);
  return true;
}

bool key_for_writing(Key& key, std::string& error) {
  if (read_key(key)) return true;
  // Missing: make one. Present but not a key (damaged): nothing it protected can be opened any more,
  // so a fresh key loses nothing.
  const bool present = entry_exists(key_path());
  if (!create_key(present, error)) return false;
  if (read_key(key)) return true;
  error = "chave de proteção ilegível em " + key_path().string();
  return false;
}

}  // namespace

bool protect_secret(std::string_view clear, std::string& stored, std::string& error) {
  if (!sodium_ready()) {
    error = "libsodium indisponível";
    return false;
  }
  Key key;
  if (!key_for_writing(key, error)) return false;

  // The box holds the nonce, then the MAC, then the ciphertext: a 10-byte secret needs 24 + 16 +
  // 10 = 50 bytes.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                        clear.size(), nonce, key.data());
  sodium_memzero(key.data(), key.size());

  // The encoded length counts a terminating zero, which is cut below: 50 bytes give 68 characters
  // plus one.
  const std::size_t b64_len = sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string b64(b64_len, '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64_len - 1);  // the terminating zero
  stored = std::string(kMarker) + b64;
  return true;
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
  // Without the marker, or without a working libsodium, the value is not one this store can open.
  if (stored.substr(0, kMarker.size()) != kMarker || !sodium_ready()) return std::nullopt;
  const std::string_view b64 = stored.substr(kMarker.size());
  std::vector<unsigned char> box(b64.size());
  std::size_t box_len = 0;
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &box_len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      box_len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  Key key;
  if (!read_key(key)) return std::nullopt;
  // The text length is what follows nonce and MAC; the length check above keeps this subtraction
  // from wrapping.
  std::string clear(box_len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // open_easy checks the MAC before giving the text, so a wrong key or an altered value gives
  // nullopt.
  const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                box.data() + crypto_secretbox_NONCEBYTES,
                                                box_len - crypto_secretbox_NONCEBYTES, box.data(), key.data());
  sodium_memzero(key.data(), key.size());
  if (opened != 0) return std::nullopt;
  return clear;
}

}  // namespace updater::platform
