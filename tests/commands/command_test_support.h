// Small helpers for the command tests: the host log's messages and byte files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bridge_harness.h"

namespace updater::test {

// The messages of the host log of the current project, without their time stamps.
inline std::vector<std::string> log_messages() {
  std::vector<std::string> out;
  const std::string text = read_text(std::filesystem::current_path() / ".appconfig" / "updater.log");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (const auto close = line.find("] "); !line.empty() && line[0] == '[' && close != std::string::npos) line.erase(0, close + 2);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

inline void clear_log() {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::current_path() / ".appconfig" / "updater.log", ec);
}

inline std::vector<std::uint8_t> seeded_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace updater::test
