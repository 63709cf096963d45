#include "patch/matching/local_chunks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "patch/matching/cdc.h"
#include "platform/sha256.h"

namespace updater::patch {

namespace {

constexpr unsigned kHashThreads = 4;
constexpr std::size_t kHashBatchBytes = 32u << 20;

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

bool index_local_file(platform::File& file, std::uint64_t length, const CutRule& rule,
                      const std::unordered_set<std::string>& wanted, LocalChunks& out, std::string& error) {
  out.length = length;
  std::size_t max_chunk = 8u << 20;
  FileCutter::Cut cut;
  std::size_t next_layout = 0;
  std::vector<std::uint32_t> fine_lengths;
  const bool by_content = rule.coarse && rule.fine;
  if (by_content) {
    max_chunk = rule.coarse->max;
    const TwoLevelCut two(*rule.coarse, *rule.fine);
    cut = [two, &fine_lengths](std::span<const std::uint8_t> data) { return two(data, fine_lengths); };
  } else {
    const auto& layout = *rule.layout;
    for (const auto size : layout) max_chunk = std::max<std::size_t>(max_chunk, static_cast<std::size_t>(size));
    cut = [&layout, &next_layout](std::span<const std::uint8_t> data) {
      const std::size_t len = next_layout < layout.size() ? static_cast<std::size_t>(layout[next_layout++]) : data.size();
      return std::min(len, data.size());
    };
  }
  if (!file.seek(0, error)) return false;
  FileCutter cutter(file, length, max_chunk, cut);

  // The cut is one sequential pass; the hashing, most of the work, is shared out over a few threads
  // in batches of chunks copied out of the reading buffer, and its results are taken in file order.
  struct Job {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> fine_lengths;
    std::string key;
    std::vector<FineChunk> fine;
  };
  std::vector<Job> batch;
  std::size_t batch_bytes = 0;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kHashThreads);
  const auto drain = [&] {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      platform::Sha256 sha;
      for (std::size_t i = next++; i < batch.size(); i = next++) {
        Job& job = batch[i];
        sha.update(job.bytes);
        job.key = coarse_key(hex_of(sha.finish()), job.bytes.size());
        if (by_content && wanted.count(job.key) == 0) job.fine = fine_chunks(job.bytes, job.fine_lengths);
      }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, batch.size()); ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    for (const Job& job : batch) {
      if (wanted.count(job.key) != 0) {
        out.coarse.emplace(job.key, job.offset);
        continue;
      }
      std::uint64_t at = job.offset;
      for (const auto& c : job.fine) {
        out.fine.emplace(FineKey{c.digest, c.size}, at);
        at += c.size;
      }
    }
    batch.clear();
    batch_bytes = 0;
  };
  for (;;) {
    std::span<const std::uint8_t> chunk;
    if (!cutter.next(chunk, error)) return false;
    if (chunk.empty()) break;
    batch.push_back({cutter.offset(), {chunk.begin(), chunk.end()}, fine_lengths, {}, {}});
    batch_bytes += chunk.size();
    if (batch_bytes >= kHashBatchBytes) drain();
  }
  drain();
  return true;
}

}  // namespace updater::patch
