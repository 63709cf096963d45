/*
 * Cuts bytes into content-defined chunks. next_cut_point finds one cut with the gear hash, and
 * TwoLevelCut strings fine cuts together into manifest chunks. cut_all and fine_chunks cut a whole
 * buffer and digest the pieces, while FileCutter feeds a file through any such cut function from a
 * sliding buffer, so that each cut sees at least max_chunk bytes. Every cut depends only on the
 * bytes and the parameters, so a builder and a launcher find the same chunks.
 */
#include "patch/matching/cdc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/sha256.h"

namespace updater::patch {

namespace {

// The gear table is part of the index format: the builder and every launcher must cut alike. Its
// entries are the splitmix64 sequence from a fixed seed.
constexpr std::array<std::uint64_t, 256> make_gear() {
  std::array<std::uint64_t, 256> table{};
  std::uint64_t state = 0x5645'4C51'554F'4344ull;
  for (auto& entry : table) {
    state += 0x9E37'79B9'7F4A'7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBull;
    entry = z ^ (z >> 31);
  }
  return table;
}
// The table is computed at compile time, so every build carries the same one.
constexpr std::array<std::uint64_t, 256> kGear = make_gear();

// The top `bits` bits: the ones that depend on the most bytes of the window.
constexpr std::uint64_t top_mask(int bits) { return bits <= 0 ? 0 : bits >= 64 ? ~0ull : ~0ull << (64 - bits); }

}  // namespace

CutPoint next_cut_point(const CdcParams& params, std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  // There is too little left for any cut, so the rest is one chunk, with hash 0.
  if (n <= params.min) return {n, 0};
  const std::size_t limit = std::min<std::size_t>(n, params.max);
  const std::size_t normal = std::min<std::size_t>(limit, params.avg);
  const int bits = std::countr_zero(params.avg);
  // With avg 4096 (bits 12), a cut before avg needs the top 13 bits zero and after it only the top
  // 11, making early cuts rarer and late ones likelier.
  const std::uint64_t strict = top_mask(bits + 1);
  const std::uint64_t loose = top_mask(bits - 1);
  const std::uint8_t* p = data.data();
  std::uint64_t h = 0;
  // Starting 64 bytes before min fills the hash with exactly the window in front of the first
  // candidate.
  std::size_t i = params.min >= 64 ? params.min - 64 : 0;
  for (; i < params.min; ++i) h = (h << 1) + kGear[p[i]];
  for (; i < normal; ++i) {
    h = (h << 1) + kGear[p[i]];
    if ((h & strict) == 0) return {i + 1, h};
  }
  for (; i < limit; ++i) {
    h = (h << 1) + kGear[p[i]];
    if ((h & loose) == 0) return {i + 1, h};
  }
  return {limit, h};
}

TwoLevelCut::TwoLevelCut(const CdcParams& coarse, const CdcParams& fine) : coarse_(coarse), fine_(fine) {
  const int bits = std::max(0, std::countr_zero(coarse.avg) - std::countr_zero(fine.avg));
  // Coarse avg 1 MiB over fine avg 4 KiB gives 8 bits and a mask of 0xFF << 16, so about one fine
  // cut in 256 also ends a manifest chunk, near 1 MiB.
  select_mask_ = ((1ull << bits) - 1) << 16;
}

std::size_t TwoLevelCut::operator()(std::span<const std::uint8_t> data, std::vector<std::uint32_t>& fine_lengths) const {
  fine_lengths.clear();
  std::size_t len = 0;
  while (len < data.size()) {
    const CutPoint cut = next_cut_point(fine_, data.subspan(len));
    // The first fine chunk is always taken, so the result is never zero while data remains.
    if (len > 0 && len + cut.length > coarse_.max) break;
    fine_lengths.push_back(static_cast<std::uint32_t>(cut.length));
    len += cut.length;
    if (len >= coarse_.min && (cut.hash & select_mask_) == 0) break;
  }
  return len;
}

CdcParams fine_params_for(const CdcParams& coarse) {
  std::uint32_t avg = kFineParams.avg;
  while (avg > 256 && avg * 8 > coarse.avg) avg /= 2;
  if (avg == kFineParams.avg) return kFineParams;
  return {avg / 4, avg, avg * 8};
}

std::vector<std::uint32_t> cut_all(const CdcParams& params, std::span<const std::uint8_t> data) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t len = next_cut(params, data.subspan(at));
    out.push_back(static_cast<std::uint32_t>(len));
    at += len;
  }
  return out;
}

std::vector<FineChunk> fine_chunks(std::span<const std::uint8_t> data, const std::vector<std::uint32_t>& lengths) {
  std::vector<FineChunk> out;
  out.reserve(lengths.size());
  platform::Sha256 sha;
  std::size_t at = 0;
  for (const std::uint32_t len : lengths) {
    sha.update(data.subspan(at, len));
    const auto full = sha.finish();
    FineChunk c;
    c.size = len;
    std::copy_n(full.begin(), c.digest.size(), c.digest.begin());
    out.push_back(c);
    at += len;
  }
  return out;
}

FileCutter::FileCutter(platform::File& file, std::uint64_t length, std::size_t max_chunk, Cut cut)
    : file_(file), length_(length), max_chunk_(max_chunk), cut_(std::move(cut)),
      buffer_(std::max<std::size_t>(2 * max_chunk, 8u << 20)) {}

bool FileCutter::fill(std::string& error) {
  if (begin_ > 0) {
    // Unconsumed bytes move to the buffer's front so the rest of the buffer can be refilled.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < buffer_.size() && read_ < length_) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, length_ - read_));
    std::size_t got = 0;
    if (!file_.read_some({buffer_.data() + end_, want}, got, error)) return false;
    if (got == 0) {
      error = platform::kShortReadText;
      return false;
    }
    end_ += got;
    read_ += got;
  }
  return true;
}

bool FileCutter::next(std::span<const std::uint8_t>& chunk, std::string& error) {
  if (end_ - begin_ < max_chunk_ && read_ < length_ && !fill(error)) return false;
  chunk_offset_ = read_ - (end_ - begin_);
  if (begin_ == end_) {
    chunk = {};
    return true;
  }
  // The length is clamped to what is buffered and to at least 1 byte, so each call advances even
  // if cut answers 0 or too much.
  const std::size_t len = std::max<std::size_t>(1, std::min(cut_({buffer_.data() + begin_, end_ - begin_}), end_ - begin_));
  chunk = {buffer_.data() + begin_, len};
  begin_ += len;
  return true;
}

}  // namespace updater::patch
