/*
 * Shared file steps: creating a missing parent folder, writing a whole file through the platform
 * file API, strict UTF-8 checking and reading, finding the project and data folders, and opening a
 * file for chunk reads. open_chunk_source, chunk_count, chunk_seek_error and chunk_read_error
 * follow a chunk read step by step: open and measure, bound the count, seek, read. Each failure
 * gets its own message text.
 */
#include "commands/file_steps.h"

#include <algorithm>
#include <cstring>

#include "platform/os_error.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace fs = std::filesystem;

bool ensure_parent(const fs::path& path, std::string& error) {
  const fs::path parent = path.parent_path();
  // An existing parent, or none at all (a bare file name), returns true without touching the disk.
  if (parent.empty() || platform::entry_exists(parent)) return true;
  return platform::create_dir_all(parent, error);
}

bool write_whole_file(const fs::path& path, std::string_view bytes, std::string& error) {
  platform::File f = platform::File::open(path, platform::File::Mode::Truncate, error);
  return f.is_open() && f.write_all({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error);
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case; take eight at a time.
    while (i + 8 <= n) {
      // memcpy avoids an unaligned load. The mask tests the top bit of all eight bytes, so any
      // non-ASCII byte drops to the byte-by-byte checks below.
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // lo and hi bound only the second byte. For example, E0 80 80 fails because 0x80 is below
    // 0xA0. Lead bytes 0x80–0xC1 and 0xF5–0xFF fall to the else and fail.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;        // no overlong forms
      if (c == 0xED) hi = 0x9F;        // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
    } else {
      return false;
    }
    // A multi-byte sequence cut off by the end of the text is invalid.
    if (i + len > n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

bool read_utf8_file(const fs::path& path, std::string& out, std::string& error) {
  if (!platform::read_whole(path, out, error)) return false;
  if (!is_valid_utf8(out)) {
    error = kInvalidUtf8Text;
    return false;
  }
  return true;
}

bool project_dir(fs::path& out, std::string& error) {
  std::error_code ec;
  out = fs::current_path(ec);
  if (ec) {
    error = platform::os_error_text(ec);
    return false;
  }
  return true;
}

fs::path data_dir(const fs::path& project) {
  return project / ".appconfig";
}

ChunkSource open_chunk_source(const std::string& path) {
  ChunkSource src;
  std::string why;
  src.file = platform::File::open(platform::path_from_utf8(path), platform::File::Mode::Read, why);
  if (!src.file.is_open()) {
    src.error = "Failed to open file " + path + ": " + why;
    return src;
  }
  // The file stays open when measuring fails; callers must check `error` before using `length`.
  if (!src.file.length(src.length, why)) src.error = "Failed to get file metadata: " + why;
  return src;
}

bool chunk_count(std::uint64_t offset, std::uint64_t size, std::uint64_t length, std::uint64_t& count, std::string& error) {
  // Example: offset 100, size 50, length 120 gives count 20. Offset 120 or more is refused, even
  // with size 0.
  if (offset >= length) {
    error = "Invalid offset " + std::to_string(offset) + " for file size " + std::to_string(length);
    return false;
  }
  count = std::min(size, length - offset);
  return true;
}

std::string chunk_seek_error(std::uint64_t offset, const std::string& os_text) {
  return "Failed to seek to offset " + std::to_string(offset) + ": " + os_text;
}

std::string chunk_read_error(const std::string& os_text, std::uint64_t offset, std::uint64_t count, std::uint64_t length) {
  return "Failed to read chunk: " + os_text + " (offset=" + std::to_string(offset) + ", size=" + std::to_string(count) +
         ", file_size=" + std::to_string(length) + ")";
}

}  // namespace updater::commands
