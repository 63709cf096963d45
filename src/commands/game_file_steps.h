// Steps that the verified download, the host-side chunk patch and the batch check share: the neighbour
// file a game file is built in, writes that tell a full disk apart, and the texts of a mismatch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

namespace updater::commands {

// Every error text of a write that ran out of room starts with this, so the page can stop the whole run
// at once instead of retrying each file into a full disk.
inline constexpr const char* kDiskFullText = "Espaço em disco insuficiente";

// The neighbour files a download and a patch are built in before they are renamed over the game file.
std::filesystem::path download_part_path(const std::filesystem::path& target);
std::filesystem::path patch_part_path(const std::filesystem::path& target);

// "Erro ao escrever chunk: {os text}", or the disk-full text naming the file when the disk is full.
// Call right after the failing write, while the thread's last error is still its own.
std::string write_failure(const std::string& prefix, const std::filesystem::path& path, const std::string& os_text);

// A file written in order from a given offset through a buffer, so a stream of 16 KiB network pieces
// costs few system calls.
class SequentialWriter {
 public:
  SequentialWriter(platform::File& file, std::filesystem::path path) : file_(file), path_(std::move(path)) {
    buffer_.reserve(kBufferSize);
  }
  bool write(std::span<const std::uint8_t> piece);
  bool flush();
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  platform::File& file_;
  std::filesystem::path path_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
};

// SHA-256 of the first `length` bytes of an open file (from offset 0), read through one buffer.
bool hash_prefix(platform::File& file, std::uint64_t length, std::string& hex, std::string& error);

}  // namespace updater::commands
