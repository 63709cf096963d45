// SHA-256 as 64 lowercase hexadecimal digits, fed in pieces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/file.h"
#include "platform/sha256.h"

namespace updater::commands {

class Sha256 {
 public:
  void update(std::span<const std::uint8_t> data);
  // Ends this digest and starts a new one.
  std::string hex_digest();

 private:
  platform::Sha256 state_;
};

std::string sha256_hex(std::span<const std::uint8_t> data);

// The digest of a whole file, read through one bounded buffer; `on_read` hears of every piece. Fails with
// the system error text of the open or read that failed.
bool sha256_file_hex(const std::filesystem::path& path, std::string& hex, std::string& error,
                     const std::function<void(std::uint64_t total, std::size_t piece)>& on_read = {});

// Feeds the next `count` bytes of `file` into `hash` through `buffer`; `on_piece` hears of every piece.
// Fails with the system error text of the read that failed.
bool sha256_feed(platform::File& file, std::uint64_t count, std::span<std::uint8_t> buffer, Sha256& hash, std::string& error,
                 const std::function<void(std::size_t piece)>& on_piece = {});

}  // namespace updater::commands
