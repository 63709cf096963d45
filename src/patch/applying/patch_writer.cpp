#include "patch/applying/patch_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "patch/applying/range_prefetch.h"
#include "patch/matching/local_chunks.h"
#include "platform/file.h"
#include "platform/sha256.h"

namespace updater::patch {

namespace {

using platform::File;

constexpr std::size_t kCopyBlock = 1u << 20;
constexpr std::size_t kWriteBuffer = 1u << 20;
// Written bytes are handed to the disk in runs of this size as the write goes on, so that the sync before
// the rename finds little left to do.
constexpr std::uint64_t kWritebackRun = 8u << 20;

// The manifest chunks' checks, each a SHA-256 of its own, on a few threads beside the whole file's
// digest (which only one thread can take, in order). A check failed is known by its chunk's number;
// the first in file order is the one reported, as if they had been checked one after another.
class ChunkChecks {
 public:
  explicit ChunkChecks(const std::vector<RemoteChunk>& chunks) : chunks_(chunks) {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, kCheckThreads + 1) - 1;
    for (unsigned t = 0; t < n; ++t) pool_.emplace_back([this] { run(); });
  }
  ~ChunkChecks() { finish(); }
  ChunkChecks(const ChunkChecks&) = delete;
  ChunkChecks& operator=(const ChunkChecks&) = delete;

  // Queues chunk `index`'s bytes (waits while a few are queued). False once a check has failed.
  bool push(std::size_t index, std::vector<std::uint8_t> bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < kQueuedChunks || failed_; });
    if (failed_) return false;
    queue_.push_back({index, std::move(bytes)});
    ready_.notify_one();
    return true;
  }

  bool failed() const { return failed_; }

  // Waits for every queued check; the first failed one's text, or "".
  std::string finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    for (auto& t : pool_) {
      if (t.joinable()) t.join();
    }
    return error_;
  }

 private:
  static constexpr unsigned kCheckThreads = 3;
  static constexpr std::size_t kQueuedChunks = 6;

  struct Job {
    std::size_t index = 0;
    std::vector<std::uint8_t> bytes;
  };

  void run() {
    platform::Sha256 sha;
    for (;;) {
      Job job;
      bool needed = true;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        // After a failure only an earlier chunk can change what is reported.
        needed = !failed_ || job.index < failed_index_;
      }
      room_.notify_one();
      if (!needed) continue;
      sha.update(job.bytes);
      const auto& c = chunks_[job.index];
      const std::string got = hex_of(sha.finish());
      if (got == c.hash) continue;
      std::lock_guard lock(mutex_);
      if (!failed_ || job.index < failed_index_) {
        failed_index_ = job.index;
        error_ = "chunk " + std::to_string(job.index) + " (offset=" + std::to_string(c.offset) +
                 ") montado não corresponde ao manifesto. Esperado: " + c.hash + ", Recebido: " + got;
      }
      failed_ = true;
      room_.notify_all();
    }
  }

  const std::vector<RemoteChunk>& chunks_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Job> queue_;
  bool closed_ = false;
  std::atomic<bool> failed_{false};
  std::size_t failed_index_ = 0;
  std::string error_;
  std::vector<std::thread> pool_;
};

// What is written is hashed on a thread of its own, in the order written, while the next bytes are
// read and written; the bytes of each manifest chunk that is checked are gathered there and handed to
// the checks.
class OrderedHasher {
 public:
  OrderedHasher(const std::vector<RemoteChunk>& chunks, std::vector<bool> checked)
      : chunks_(chunks), checked_(std::move(checked)), checks_(chunks), thread_([this] { run(); }) {}
  ~OrderedHasher() { finish(); }
  OrderedHasher(const OrderedHasher&) = delete;
  OrderedHasher& operator=(const OrderedHasher&) = delete;

  // Queues a block (waits while a few are queued). False once a check has failed.
  bool push(std::vector<std::uint8_t> block) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < kQueuedBlocks || failed_; });
    if (failed_) return false;
    queue_.push_back(std::move(block));
    ready_.notify_one();
    return true;
  }

  // Waits for every queued block and check; the first failed check's text, or "".
  std::string finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    return checks_.finish();
  }

  std::string digest() { return hex_of(whole_.finish()); }

 private:
  static constexpr std::size_t kQueuedBlocks = 4;

  void run() {
    for (;;) {
      std::vector<std::uint8_t> block;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return;
        block = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      if (!failed_ && !hash(block)) {
        std::lock_guard lock(mutex_);
        failed_ = true;
        room_.notify_all();
      }
    }
  }

  bool hash(std::span<const std::uint8_t> bytes) {
    whole_.update(bytes);
    while (!bytes.empty()) {
      const auto& c = chunks_[chunk_];
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), c.offset + c.size - pos_));
      if (checked_[chunk_]) part_.insert(part_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      pos_ += take;
      bytes = bytes.subspan(take);
      if (pos_ == c.offset + c.size) {
        if (checked_[chunk_] && !checks_.push(chunk_, std::move(part_))) return false;
        part_ = {};
        ++chunk_;
      }
    }
    return !checks_.failed();
  }

  const std::vector<RemoteChunk>& chunks_;
  std::vector<bool> checked_;
  ChunkChecks checks_;
  platform::Sha256 whole_;
  std::vector<std::uint8_t> part_;
  std::size_t chunk_ = 0;
  std::uint64_t pos_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<std::uint8_t>> queue_;
  bool closed_ = false;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// The output: buffered writes of at most the file's size, each full buffer handed to the hasher.
class CheckedOutput {
 public:
  CheckedOutput(File& file, std::uint64_t size, OrderedHasher& hasher) : file_(file), size_(size), hasher_(hasher) {
    buffer_.reserve(kWriteBuffer);
  }

  bool write(std::span<const std::uint8_t> bytes, std::string& error) {
    if (pos_ + bytes.size() > size_) {
      error = "mais bytes que o tamanho do arquivo";
      return false;
    }
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kWriteBuffer - buffer_.size());
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      pos_ += take;
      if (buffer_.size() == kWriteBuffer && !flush(error)) return false;
    }
    return true;
  }

  bool flush(std::string& error) {
    if (buffer_.empty()) return true;
    if (!file_.write_all(buffer_, error)) return false;
    if (pos_ - written_back_ >= kWritebackRun) {
      file_.start_writeback(written_back_, pos_ - written_back_);
      written_back_ = pos_;
    }
    std::vector<std::uint8_t> block;
    block.reserve(kWriteBuffer);
    block.swap(buffer_);
    if (!hasher_.push(std::move(block))) {
      error = hasher_.finish();
      return false;
    }
    return true;
  }

  std::uint64_t position() const { return pos_; }

 private:
  File& file_;
  std::uint64_t size_;
  OrderedHasher& hasher_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t pos_ = 0;
  std::uint64_t written_back_ = 0;
};

}  // namespace

bool write_patched(const WriteOrder& order, const RangeFetch& fetch, std::string& error) {
  const auto& chunks = *order.chunks;
  const auto& plan = *order.plan;
  File source = File::open(order.source, File::Mode::Read, error);
  if (!source.is_open()) return false;
  File out = File::open(order.part, File::Mode::Truncate, error);
  if (!out.is_open()) return false;
  // A chunk copied whole from a local chunk of the same SHA-256 needs no second look; every other one is
  // checked as it is completed.
  std::vector<bool> checked(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) checked[i] = i >= plan.whole.size() || !plan.whole[i];
  OrderedHasher hasher(chunks, std::move(checked));
  CheckedOutput output(out, order.size, hasher);
  // Every fetch is under way ahead of the write, a few at a time, while the copies before it are made.
  std::vector<ByteRange> fetches;
  for (const auto& op : plan.ops) {
    if (op.kind == PatchOp::Kind::Fetch) fetches.push_back({op.from, op.length});
  }
  RangePrefetch prefetch(std::move(fetches), fetch);
  std::size_t fetched = 0;

  std::vector<std::uint8_t> block(kCopyBlock);
  for (const auto& op : plan.ops) {
    if (op.kind == PatchOp::Kind::Copy) {
      if (!source.seek(op.from, error)) return false;
      for (std::uint64_t left = op.length; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (!source.read_exact({block.data(), n}, error)) return false;
        if (!output.write({block.data(), n}, error)) return false;
        left -= n;
      }
      continue;
    }
    std::string sink_error;
    const bool got = prefetch.take(fetched++, [&](std::span<const std::uint8_t> piece) { return output.write(piece, sink_error); }, error);
    if (!sink_error.empty()) {
      error = sink_error;
      return false;
    }
    if (!got) return false;
  }
  if (!output.flush(error)) return false;
  if (output.position() != order.size) {
    error = "arquivo montado com " + std::to_string(output.position()) + " de " + std::to_string(order.size) + " bytes";
    return false;
  }
  // On disk before it can take the game file's place: the version recorded after the run stands for
  // files that survive a power cut. The sync goes on while the last blocks are hashed.
  if (!out.sync(error)) return false;
  if (error = hasher.finish(); !error.empty()) return false;
  const std::string digest = hasher.digest();
  if (digest != order.hash) {
    error = "Hash do arquivo atualizado não corresponde ao esperado. Esperado: " + order.hash + ", Recebido: " + digest;
    return false;
  }
  return true;
}

}  // namespace updater::patch
