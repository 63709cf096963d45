#include "patch/matching/local_chunks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "patch/matching/cdc.h"
#include "platform/sha256.h"

namespace updater::patch {

namespace {

// Threads that cut and hash the local file's segments.
constexpr unsigned kHashThreads = 6;

}  // namespace

std::size_t FineKeyHash::operator()(const FineKey& k) const noexcept {
  std::uint64_t v = 0;
  std::memcpy(&v, k.digest.data(), sizeof v);
  return static_cast<std::size_t>(v ^ (static_cast<std::uint64_t>(k.size) * 0x9E3779B97F4A7C15ull));
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return out;
}

std::string coarse_key(const std::string& sha256_hex, std::uint64_t size) { return sha256_hex + ":" + std::to_string(size); }

namespace {

// One local chunk and what was learnt of it.
struct Found {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string key;
  std::vector<FineChunk> fine;  // when no wanted chunk matched it (cut by content only)
};

// Cuts the file from `from` (taken as a chunk start) and hashes each chunk, for the chunks that start
// before `until`; with `meet`, stops before the first chunk that starts at one of its offsets.
class RangeCutter {
 public:
  RangeCutter(const std::filesystem::path& path, std::uint64_t length, const CutRule& rule, const std::unordered_set<std::string>& wanted)
      : path_(path), length_(length), rule_(rule), wanted_(wanted) {
    if (rule.coarse && rule.fine) {
      max_chunk_ = rule.coarse->max;
    } else {
      for (const auto size : *rule.layout) max_chunk_ = std::max<std::size_t>(max_chunk_, static_cast<std::size_t>(size));
    }
  }

  bool by_content() const { return rule_.coarse && rule_.fine; }

  bool cut(std::uint64_t from, std::uint64_t until, const std::vector<std::uint64_t>* meet, std::vector<Found>& out,
           std::string& error) const {
    platform::File file = platform::File::open(path_, platform::File::Mode::Read, error);
    if (!file.is_open() || !file.seek(from, error)) return false;
    const std::uint64_t end = std::min<std::uint64_t>(length_, until + max_chunk_);
    std::vector<std::uint32_t> fine_lengths;
    std::size_t next_layout = 0;
    FileCutter::Cut rule;
    if (by_content()) {
      const TwoLevelCut two(*rule_.coarse, *rule_.fine);
      rule = [two, &fine_lengths](std::span<const std::uint8_t> data) { return two(data, fine_lengths); };
    } else {
      const auto& layout = *rule_.layout;
      rule = [&layout, &next_layout](std::span<const std::uint8_t> data) {
        const std::size_t len = next_layout < layout.size() ? static_cast<std::size_t>(layout[next_layout++]) : data.size();
        return std::min(len, data.size());
      };
    }
    FileCutter cutter(file, end - from, max_chunk_, rule);
    platform::Sha256 sha;
    for (;;) {
      std::span<const std::uint8_t> chunk;
      if (!cutter.next(chunk, error)) return false;
      const std::uint64_t at = from + cutter.offset();
      if (chunk.empty() || at >= until) return true;
      if (meet && std::binary_search(meet->begin(), meet->end(), at)) return true;
      Found found{at, chunk.size(), {}, {}};
      sha.update(chunk);
      found.key = coarse_key(hex_of(sha.finish()), chunk.size());
      if (by_content() && wanted_.count(found.key) == 0) found.fine = fine_chunks(chunk, fine_lengths);
      out.push_back(std::move(found));
    }
  }

 private:
  const std::filesystem::path& path_;
  const std::uint64_t length_;
  const CutRule& rule_;
  const std::unordered_set<std::string>& wanted_;
  std::size_t max_chunk_ = 8u << 20;
};

}  // namespace

// Segment k is cut from its start s_k (not a chunk start of the whole file's cut, but taken as one) on
// to s_(k+1) + one largest chunk. A chunk's end depends only on where it starts, so a cut that starts at
// the same offset as another follows it from there on. The whole file's chunks are those of segment 0,
// then of each segment k-1 until one of its chunks starts where a chunk of segment k does, then those of
// segment k; in the rare segment where they never meet, the cut goes on from the last chunk known to be
// right until it meets segment k's chunks.
bool index_local_file(const std::filesystem::path& path, std::uint64_t length, const CutRule& rule,
                      const std::unordered_set<std::string>& wanted, LocalChunks& out, std::string& error,
                      std::uint64_t segment_bytes) {
  out.length = length;
  const RangeCutter cutter(path, length, rule, wanted);
  // The fixed-place cut follows its layout from the start: one segment.
  const std::uint64_t overlap = rule.coarse ? rule.coarse->max : 0;
  const std::uint64_t step = cutter.by_content() ? std::max<std::uint64_t>(segment_bytes, 2 * overlap) : std::max<std::uint64_t>(length, 1);
  const std::size_t segments = static_cast<std::size_t>(std::max<std::uint64_t>(1, (length + step - 1) / step));
  std::vector<std::vector<Found>> cut(segments);
  std::vector<std::string> errors(segments);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next++; k < segments; k = next++) {
      const std::uint64_t from = k * step;
      const std::uint64_t until = k + 1 == segments ? length : (k + 1) * step + overlap;
      cutter.cut(from, until, nullptr, cut[k], errors[k]);
    }
  };
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      segments, std::clamp(std::thread::hardware_concurrency(), 2u, kHashThreads + 1) - 1));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  for (const auto& e : errors) {
    if (!e.empty()) {
      error = e;
      return false;
    }
  }

  const auto keep = [&](Found& f) {
    if (wanted.count(f.key) != 0) {
      out.coarse.emplace(std::move(f.key), f.offset);
      return;
    }
    std::uint64_t at = f.offset;
    for (const auto& c : f.fine) {
      out.fine.emplace(FineKey{c.digest, c.size}, at);
      at += c.size;
    }
  };
  // `at`: where the next chunk of the whole file's cut starts; every chunk before it is kept.
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < segments; ++k) {
    auto& mine = cut[k];
    std::vector<std::uint64_t> starts;
    starts.reserve(mine.size());
    for (const auto& f : mine) starts.push_back(f.offset);
    if (!std::binary_search(starts.begin(), starts.end(), at)) {
      // Segment k-1 never met this one: cut on from the last right chunk until it does.
      std::vector<Found> bridge;
      const std::uint64_t until = k + 1 == segments ? length : (k + 1) * step + overlap;
      if (!cutter.cut(at, until, &starts, bridge, error)) return false;
      for (auto& f : bridge) {
        at = f.offset + f.size;
        keep(f);
      }
      if (!std::binary_search(starts.begin(), starts.end(), at)) continue;  // this segment's chunks are all past
    }
    const std::uint64_t next_start = k + 1 < segments ? (k + 1) * step : length;
    for (auto& f : mine) {
      if (f.offset < at) continue;
      // Past the next segment's start: kept only until the two cuts meet.
      if (f.offset >= next_start && k + 1 < segments &&
          std::any_of(cut[k + 1].begin(), cut[k + 1].end(), [&](const Found& g) { return g.offset == f.offset; })) {
        break;
      }
      at = f.offset + f.size;
      keep(f);
    }
  }
  return true;
}

}  // namespace updater::patch
