// The fine chunk index published beside a game file: for each of the manifest's content-defined chunks,
// the smaller content-defined chunks it is made of, each with its size and a short digest. A launcher
// that lacks a manifest chunk reads only that chunk's part of the index (by range) to find which of its
// small chunks it holds anywhere in its own copy of the file.
//
// Layout, all integers little-endian:
//   0   "VQCI"                         magic
//   4   u32 format version (1)
//   8   u64 file size
//   16  u32 coarse min, avg, max       how the manifest's chunks were cut
//   28  u32 fine min, avg, max         how each of them was cut again
//   40  u32 C, number of manifest chunks
//   44  u32 E, number of fine chunks
//   48  C x u32                        fine chunks of each manifest chunk, in order
//   48 + 4C   E x {u16 size - 1, 8-byte digest}   the fine chunks, in file order
// The digest is the first 8 bytes of the chunk's SHA-256. It only points at candidates: every manifest
// chunk rebuilt from them is checked against its SHA-256 from the signed manifest, and the whole file
// against its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace updater::patch {

// A content-defined chunker's bounds, in bytes: no chunk is shorter than `min` (but the last) or longer
// than `max`; `avg` (a power of two) sets where cuts become likely.
struct CdcParams {
  std::uint32_t min = 0;
  std::uint32_t avg = 0;
  std::uint32_t max = 0;
  bool operator==(const CdcParams&) const = default;
};

// The manifest's chunks: about 1 MiB each.
inline constexpr CdcParams kCoarseParams{256u << 10, 1u << 20, 4u << 20};
// The index's chunks: about 4 KiB each (5 KiB on random data; 10 bytes of index each, 0.2 % of the file). A change
// costs itself plus about two of them where it begins and ends; with 8 KiB ones that doubles, and a
// reordered archive (hundreds of places where two members now meet) travelled half again what a
// rolling-checksum tool moves.
inline constexpr CdcParams kFineParams{1u << 10, 4u << 10, 32u << 10};

// Sound bounds: 64 <= min <= avg <= max, avg a power of two.
bool params_sound(const CdcParams& p);

using FineDigest = std::array<std::uint8_t, 8>;

struct FineChunk {
  std::uint32_t size = 0;
  FineDigest digest{};
};

inline constexpr std::size_t kIndexFixedBytes = 48;
inline constexpr std::size_t kIndexEntryBytes = 10;
inline constexpr std::uint32_t kIndexFormatVersion = 1;
inline constexpr std::uint32_t kMaxFineChunk = 65536;

struct IndexHeader {
  std::uint64_t file_size = 0;
  CdcParams coarse;
  CdcParams fine;
  std::vector<std::uint32_t> counts;  // fine chunks per manifest chunk
  std::uint64_t entries = 0;

  // Bytes before the first entry: the fixed part and the table of counts.
  std::uint64_t header_bytes() const { return kIndexFixedBytes + 4ull * counts.size(); }
  std::uint64_t total_bytes() const { return header_bytes() + kIndexEntryBytes * entries; }
};

// Bytes of the header of an index with `coarse_count` manifest chunks.
inline std::uint64_t index_header_bytes(std::size_t coarse_count) { return kIndexFixedBytes + 4ull * coarse_count; }

// The whole index of a file: one list of fine chunks per manifest chunk.
std::vector<std::uint8_t> encode_index(std::uint64_t file_size, const CdcParams& coarse, const CdcParams& fine,
                                       const std::vector<std::vector<FineChunk>>& parts);

// Reads and checks a header against what the manifest says of the file (its size and number of chunks)
// and the index's own size. The error text says what does not hold.
bool parse_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size, std::size_t coarse_count,
                  std::uint64_t index_size, IndexHeader& out, std::string& error);

// Reads the entries of one manifest chunk (`count` of them) and checks that their sizes add up to the
// chunk's `size`.
bool parse_part(std::span<const std::uint8_t> bytes, std::uint32_t count, std::uint64_t size, std::vector<FineChunk>& out,
                std::string& error);

}  // namespace updater::patch
