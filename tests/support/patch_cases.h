// The five changes a game archive goes through between versions, made from a seed at any size: bytes
// appended, a few bytes inserted near the start (everything after them shifts), small blocks rewritten
// here and there, one region replaced, and the archive's members reordered. The end-to-end tests and
// bench/patch make the same files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace updater::test {

// Each case pairs a name with a function that builds a new version from the old bytes and a seed.
struct PatchCase {
  const char* name;
  std::vector<std::uint8_t> (*make)(const std::vector<std::uint8_t>& old, std::uint32_t seed);
};

// Each xorshift64 step yields 8 bytes, low byte first. A tail shorter than 8 uses only the low
// bytes of the last step. For example, n=10 takes two steps and keeps 2 bytes of the second.
inline std::vector<std::uint8_t> patch_case_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  // The +1 keeps seed 0 from starting in the all-zero state that xorshift never leaves.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = static_cast<std::uint8_t>(x >> (8 * k));
  }
  return out;
}

// This is the same step as in patch_case_bytes, used here to pick positions and shuffle.
inline std::uint64_t patch_case_next(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

inline const std::vector<PatchCase>& patch_cases() {
  static const std::vector<PatchCase> cases = {
      {"append", [](const std::vector<std::uint8_t>& old, std::uint32_t seed) {
         auto out = old;
         // Example: 300000 old bytes give 4000, raised to a 4096-byte tail.
         const auto tail = patch_case_bytes(std::max<std::size_t>(old.size() / 75, 4096), seed);
         out.insert(out.end(), tail.begin(), tail.end());
         return out;
       }},
      {"insert", [](const std::vector<std::uint8_t>& old, std::uint32_t seed) {
         // The insertion point is an eighth of the way in, at most 1 MiB. For example, it is 512
         // KiB in a 4 MiB file, and the result is 4096 bytes longer.
         const std::size_t at = std::min<std::size_t>(old.size() / 8, 1u << 20);
         std::vector<std::uint8_t> out(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(at));
         const auto added = patch_case_bytes(4096, seed);
         out.insert(out.end(), added.begin(), added.end());
         out.insert(out.end(), old.begin() + static_cast<std::ptrdiff_t>(at), old.end());
         return out;
       }},
      {"scattered", [](const std::vector<std::uint8_t>& old, std::uint32_t seed) {
         auto out = old;
         std::uint64_t x = seed + 77;
         // Below 64 KiB there are zero blocks, so the modulo below never divides by zero.
         // Positions may repeat, so blocks can overwrite each other.
         const std::size_t blocks = std::min<std::size_t>(200, old.size() / 65536);
         for (std::size_t b = 0; b < blocks; ++b) {
           // Each block starts at a multiple of 4096, and the copy is clipped where the file ends.
           const std::size_t at = (patch_case_next(x) % (old.size() / 4096)) * 4096;
           const auto fresh = patch_case_bytes(4096, static_cast<std::uint32_t>(seed + b + 1));
           std::copy(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4096, old.size() - at)), out.begin() + static_cast<std::ptrdiff_t>(at));
         }
         return out;
       }},
      {"region", [](const std::vector<std::uint8_t>& old, std::uint32_t seed) {
         auto out = old;
         const std::size_t at = old.size() / 3;
         // The new region covers a twenty-fourth of the file from a third of the way in. For
         // example, 2400000 bytes get 100000 new bytes at 800000.
         const auto fresh = patch_case_bytes(old.size() / 24, seed);
         std::copy(fresh.begin(), fresh.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
         return out;
       }},
      {"reorder", [](const std::vector<std::uint8_t>& old, std::uint32_t seed) {
         // Members of about 1/300 of the archive (5 MiB of 1.5 GiB), at least 64 KiB, shuffled.
         const std::size_t piece = std::max<std::size_t>(old.size() / 307, 65536);
         std::vector<std::size_t> order;
         // Example: 200000 bytes give starts 0, 65536, 131072 and 196608, and the last piece is
         // 3392 bytes long.
         for (std::size_t at = 0; at < old.size(); at += piece) order.push_back(at);
         std::uint64_t x = seed + 5;
         // This is a Fisher–Yates shuffle of the start offsets, so the output is the same bytes in
         // a new piece order and the same total size.
         for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[patch_case_next(x) % i]);
         std::vector<std::uint8_t> out;
         out.reserve(old.size());
         for (const auto at : order) {
           const auto end = std::min(old.size(), at + piece);
           out.insert(out.end(), old.begin() + static_cast<std::ptrdiff_t>(at), old.begin() + static_cast<std::ptrdiff_t>(end));
         }
         return out;
       }},
  };
  return cases;
}

}  // namespace updater::test
