// Content-defined chunking: a gear rolling hash (each byte shifts the hash left and adds the byte's
// table entry, so after 64 bytes the hash depends on the last 64 bytes only) with normalized cuts. No
// cut before `min`; between `min` and `avg` a cut needs log2(avg) + 2 zero bits at the top of the hash,
// after `avg` it needs log2(avg) - 2, and `max` forces one. The hash starts 64 bytes before `min`, so a
// candidate depends on the bytes before it alone: the same bytes give the same cuts wherever they sit
// once one earlier cut agrees. With min = avg / 4 and max = 4 avg, chunks average about 1.1 x avg on
// random data.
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

// Length of the chunk that starts at data[0]; all of data when it is no longer than params.min. `data`
// holds at least params.max bytes unless it is the rest of the file.
std::size_t next_cut(const CdcParams& params, std::span<const std::uint8_t> data);

// The cuts of a buffer that is a whole unit (a manifest chunk, a small file): chunk lengths in order.
std::vector<std::uint32_t> cut_all(const CdcParams& params, std::span<const std::uint8_t> data);

// First 8 bytes of the chunk's SHA-256.
FineDigest fine_digest(std::span<const std::uint8_t> data);

// The fine chunks of one manifest chunk, with their digests.
std::vector<FineChunk> fine_chunks(const CdcParams& fine, std::span<const std::uint8_t> data);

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
