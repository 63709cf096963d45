/*
 * Computes SHA-256 digests as lowercase hex by wrapping platform::Sha256, so callers can feed
 * bytes in pieces and then read the text digest. The two file helpers both read through a bounded
 * buffer. sha256_file_hex hashes a whole file until a read returns nothing. sha256_feed hashes a
 * given count of bytes from a file the caller has already opened, using the caller's buffer and
 * read_exact.
 */
#include "commands/digest.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/file.h"

namespace updater::commands {

void Sha256::update(std::span<const std::uint8_t> data) {
  state_.update(data);
}

// Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so the 32-byte digest yields
// 64 characters.
std::string Sha256::hex_digest() {
  const platform::Sha256::Digest md = state_.finish();
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(md.size() * 2);
  for (std::size_t i = 0; i < md.size(); ++i) {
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
  // The length is asked for only when a callback will receive it; without a callback, total stays
  // 0 and a failing length query cannot fail the hash.
  if (on_read && !f.length(total, error)) return false;
  Sha256 hash;
  // Left uncleared: clearing a fresh megabyte for every small file cost more than hashing it.
  constexpr std::size_t kBufferSize = 1 << 20;
  const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
  const std::span<std::uint8_t> buffer(storage.get(), kBufferSize);
  for (;;) {
    std::size_t got = 0;
    if (!f.read_some(buffer, got, error)) return false;
    // A read of zero bytes ends the loop; there is no comparison against the file's length.
    if (got == 0) break;
    hash.update({buffer.data(), got});
    if (on_read) on_read(total, got);
  }
  hex = hash.hex_digest();
  return true;
}

bool sha256_feed(platform::File& file, std::uint64_t count, std::span<std::uint8_t> buffer, Sha256& hash, std::string& error,
                 const std::function<void(std::size_t piece)>& on_piece) {
  for (std::uint64_t left = count; left > 0;) {
    // Each piece is the smaller of what is left and the buffer size: 2.5 MiB through a 1 MiB
    // buffer is read as 1, 1 and 0.5 MiB.
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!file.read_exact({buffer.data(), piece}, error)) return false;
    hash.update({buffer.data(), piece});
    if (on_piece) on_piece(piece);
    left -= piece;
  }
  return true;
}

}  // namespace updater::commands
