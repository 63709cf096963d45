// What the installation already holds of a new file: the local copy cut once, with the parameters the
// publisher cut the new file with, so equal bytes give equal chunks wherever they now sit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "patch/format/chunk_index.h"
#include "platform/file.h"

namespace updater::patch {

struct FineKey {
  FineDigest digest{};
  std::uint32_t size = 0;
  bool operator==(const FineKey&) const = default;
};

struct FineKeyHash {
  std::size_t operator()(const FineKey& k) const noexcept;
};

// Where each known chunk sits in the local file.
struct LocalChunks {
  // Manifest chunks, by SHA-256 (lowercase hexadecimal) and size.
  std::unordered_map<std::string, std::uint64_t> coarse;
  // Fine chunks of the local chunks that no wanted manifest chunk matched.
  std::unordered_map<FineKey, std::uint64_t, FineKeyHash> fine;
  std::uint64_t length = 0;
};

std::string coarse_key(const std::string& sha256_hex, std::uint64_t size);

// Cuts the file (its first `length` bytes) as the publisher cut the new file (TwoLevelCut with `coarse`
// and `fine`); a local chunk whose key is in `wanted` is kept whole, the fine chunks of every other one
// are kept. With `layout` instead, the file is cut at those lengths in order (a copy of the same file
// under another name), and its rest once they are used up, and no fine chunks are kept.
//
// Cut by content, the file is read in segments of `segment_bytes` on a few threads, each segment cut
// from its own start and on past its end; the chunks are the same as one cut from the file's start,
// because a cut sequence that meets another at a chunk start follows it from there (see the .cpp).
struct CutRule {
  const CdcParams* coarse = nullptr;
  const std::vector<std::uint64_t>* layout = nullptr;
  const CdcParams* fine = nullptr;
};
inline constexpr std::uint64_t kLocalSegmentBytes = 32u << 20;
bool index_local_file(const std::filesystem::path& path, std::uint64_t length, const CutRule& rule,
                      const std::unordered_set<std::string>& wanted, LocalChunks& out, std::string& error,
                      std::uint64_t segment_bytes = kLocalSegmentBytes);

std::string hex_of(std::span<const std::uint8_t> bytes);

}  // namespace updater::patch
