// Content-defined chunking: a gear rolling hash (each byte shifts the hash left and adds the byte's
// table entry, so after 64 bytes the hash depends on the last 64 bytes only) with normalized cuts. No
// cut before `min`; between `min` and `avg` a cut needs log2(avg) + 1 zero bits at the top of the hash,
// after `avg` it needs log2(avg) - 1, and `max` forces one. (Normalizing harder, +2 / -2, narrows the
// sizes but costs more chunks before two copies of the same bytes cut alike again after a change.) The hash starts 64 bytes before `min`, so a
// candidate depends on the bytes before it alone: the same bytes give the same cuts wherever they sit
// once one earlier cut agrees. With min = avg / 4, chunks average about 1.25 x avg on random data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "patch/format/chunk_index.h"
#include "platform/file.h"

namespace updater::patch {

// The chunk that starts at data[0]: its length (all of data when it is no longer than params.min) and
// the rolling hash at its last byte. `data` holds at least params.max bytes unless it is the rest of the
// file.
struct CutPoint {
  std::size_t length = 0;
  std::uint64_t hash = 0;
};
CutPoint next_cut_point(const CdcParams& params, std::span<const std::uint8_t> data);
inline std::size_t next_cut(const CdcParams& params, std::span<const std::uint8_t> data) { return next_cut_point(params, data).length; }

// Two levels in one pass: the file is cut into fine chunks, and the manifest's chunks are runs of them.
// A manifest chunk ends at a fine cut once it holds coarse.min bytes and the hash there has
// log2(coarse.avg / fine.avg) zero bits from bit 16 on (bits the fine cut does not look at), or before
// the fine chunk that would take it past coarse.max. So the fine chunks follow the content alone, as if
// there were no manifest chunks, and a manifest chunk's cuts are always fine cuts.
class TwoLevelCut {
 public:
  TwoLevelCut(const CdcParams& coarse, const CdcParams& fine);
  // Length of the manifest chunk at data[0] (data as for next_cut_point with coarse.max); its fine
  // chunks' lengths in `fine_lengths`.
  std::size_t operator()(std::span<const std::uint8_t> data, std::vector<std::uint32_t>& fine_lengths) const;

 private:
  CdcParams coarse_;
  CdcParams fine_;
  std::uint64_t select_mask_;
};

// The fine bounds used under manifest chunks of the given bounds: kFineParams, or smaller ones (an
// eighth of the manifest chunks' average, at least 256 bytes) under small manifest chunks.
CdcParams fine_params_for(const CdcParams& coarse);

// The cuts of a buffer that is a whole unit (a manifest chunk, a small file): chunk lengths in order.
std::vector<std::uint32_t> cut_all(const CdcParams& params, std::span<const std::uint8_t> data);

// The fine chunks of one manifest chunk, of the given lengths, with their digests.
std::vector<FineChunk> fine_chunks(std::span<const std::uint8_t> data, const std::vector<std::uint32_t>& lengths);

// An open file cut into chunks in one sequential read. `cut` is given the bytes from the chunk's start
// (at least `max_chunk` of them unless the file ends first) and answers its length.
class FileCutter {
 public:
  using Cut = std::function<std::size_t(std::span<const std::uint8_t>)>;
  FileCutter(platform::File& file, std::uint64_t length, std::size_t max_chunk, Cut cut);
  // The next chunk's bytes, valid until the next call; empty once the file is cut. False on a read failure.
  bool next(std::span<const std::uint8_t>& chunk, std::string& error);
  // Offset of the chunk last returned.
  std::uint64_t offset() const { return chunk_offset_; }

 private:
  bool fill(std::string& error);

  platform::File& file_;
  std::uint64_t length_;
  std::size_t max_chunk_;
  Cut cut_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t read_ = 0;
  std::uint64_t chunk_offset_ = 0;
};

}  // namespace updater::patch
