/*
 * Builds the neighbour paths a game file is assembled in, the write-error text that names a full
 * disk, a buffered writer for pieces written in order, and the hash of a file's first bytes.
 * SequentialWriter gathers small pieces into a 256 KiB buffer and writes larger pieces straight
 * through, so its caller must call flush after the last piece. hash_prefix seeks to offset 0
 * first, so the file's earlier position does not matter.
 */
#include "commands/game_file_steps.h"

#include "commands/digest.h"
#include "platform/disk_space.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace fs = std::filesystem;

fs::path download_part_path(const fs::path& target) {
  fs::path part = target;
  // The suffix is appended to the file name, not added as a new component: "game/a.pck" becomes
  // "game/a.pck.part".
  part += ".part";
  return part;
}

fs::path patch_part_path(const fs::path& target) {
  fs::path part = target;
  part += ".patch";
  return part;
}

std::string write_failure(const std::string& prefix, const fs::path& path, const std::string& os_text) {
  if (platform::last_error_is_disk_full()) {
    return std::string(kDiskFullText) + " para gravar " + platform::path_display_text(path) + ": " + os_text;
  }
  return prefix + os_text;
}

bool SequentialWriter::write(std::span<const std::uint8_t> piece) {
  // For example, with 250 KiB buffered, a 16 KiB piece would pass 256 KiB, so the buffer is
  // written first. When that write fails, flush has already set error_.
  if (buffer_.size() + piece.size() > kBufferSize && !flush()) return false;
  // The buffer is empty here: a piece this large either forced the flush above or arrived with
  // nothing buffered, so the bytes stay in order.
  if (piece.size() >= kBufferSize) {
    std::string why;
    if (!file_.write_all(piece, why)) {
      error_ = write_failure("Erro ao escrever chunk: ", path_, why);
      return false;
    }
    return true;
  }
  buffer_.insert(buffer_.end(), piece.begin(), piece.end());
  return true;
}

bool SequentialWriter::flush() {
  if (buffer_.empty()) return true;
  std::string why;
  const bool ok = file_.write_all(buffer_, why);
  if (!ok) error_ = write_failure("Erro ao escrever chunk: ", path_, why);
  // Cleared even after a failed write, so a later flush does not write the same bytes again.
  buffer_.clear();
  return ok;
}

bool hash_prefix(platform::File& file, std::uint64_t length, std::string& hex, std::string& error) {
  if (!file.seek(0, error)) return false;
  Sha256 hash;
  // For a length of 0 the loop is skipped, and hex becomes the digest of no bytes.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)) + 1);
  for (std::uint64_t left = length; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!file.read_exact({buffer.data(), piece}, error)) return false;
    hash.update({buffer.data(), piece});
    left -= piece;
  }
  hex = hash.hex_digest();
  return true;
}

}  // namespace updater::commands
