/*
 * Hashes whole files and lists of byte ranges in the host, sending progress to the calling window
 * through Progress. hash_file creates its Progress on the first callback, the point where the
 * total is known. hash_file_chunks first sums the bytes its in-range chunks will read, so the
 * progress total matches what is fed. One Sha256 serves every chunk, and each hex_digest call ends
 * one chunk's hash. A chunk that fails is answered in place as an error entry, so the answer keeps
 * one element per requested chunk.
 */
#include "commands/hashing.h"

#include <chrono>
#include <optional>
#include <vector>

#include "commands/digest.h"
#include "commands/file_steps.h"
#include "platform/file.h"

namespace updater::commands {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Below this much work a progress event would only add noise.
constexpr std::uint64_t kProgressMinTotal = 16ull << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// "hash-progress" to the calling window, at most every kProgressInterval.
class Progress {
 public:
  // enabled_ is set only for work of 16 MiB or more: an 8 MiB file emits no event at all, though
  // done_ still counts.
  Progress(CommandContext& ctx, const std::string& path, std::uint64_t total)
      : ctx_(ctx), path_(path), total_(total), enabled_(total >= kProgressMinTotal), last_(std::chrono::steady_clock::now()) {}

  void add(std::uint64_t n) {
    done_ += n;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Once done_ reaches total_, the interval is ignored, so the final event is always sent and
    // marked as the last one.
    if (now - last_ < kProgressInterval && done_ < total_) return;
    last_ = now;
    json payload = json::object();
    payload["path"] = path_;
    payload["done"] = done_;
    payload["total"] = total_;
    ctx_.events.emit_progress_to(ctx_.window_label, "hash-progress", payload, done_ >= total_);
  }

 private:
  CommandContext& ctx_;
  // Held by reference: the string must outlive this object. Both commands pass the path string of
  // ctx.args, which lasts for the call.
  const std::string& path_;
  std::uint64_t total_;
  bool enabled_;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point last_;
};

// The chunk list as [[offset, size], ...], or a refusal in the bridge's own words.
bool read_chunk_list(const json& v, std::vector<std::pair<std::uint64_t, std::uint64_t>>& out, std::string& error) {
  const std::string prefix = "invalid args `chunks` for command `hash_file_chunks`: ";
  if (!v.is_array()) {
    error = prefix + "invalid type: " + describe_found(v) + ", expected a sequence";
    return false;
  }
  for (const auto& pair : v) {
    // Only non-negative integers pass; a negative number or a float such as 1.0 refuses the whole
    // list.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() || !pair[1].is_number_unsigned()) {
      error = prefix + "invalid value: " + describe_found(pair) + ", expected an [offset, size] pair of u64";
      return false;
    }
    out.emplace_back(pair[0].get<std::uint64_t>(), pair[1].get<std::uint64_t>());
  }
  return true;
}

}  // namespace

Outcome hash_file(CommandContext& ctx) {
  const std::string& path = ctx.args.str(0);
  std::optional<Progress> progress;
  std::string hex, error;
  const bool ok = sha256_file_hex(ctx.args.path(0), hex, error, [&](std::uint64_t total, std::size_t piece) {
    // Created lazily, because the total is known only once sha256_file_hex reports it.
    if (!progress) progress.emplace(ctx, path, total);
    progress->add(piece);
  });
  if (!ok) return Outcome::error(error);
  return Outcome::value(hex);
}

Outcome hash_file_chunks(CommandContext& ctx) {
  const std::string& path = ctx.args.str(0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  std::string error;
  if (!read_chunk_list(ctx.args.any(1), chunks, error)) return Outcome::error(error);

  json out = json::array();
  const auto failed = [&out](const std::string& text) { out.push_back(json{{"error", text}}); };

  ChunkSource src = open_chunk_source(path);
  if (!src.error.empty()) {
    // The same error once per requested chunk, so the page can still pair the answers with its
    // chunks by position.
    for (std::size_t i = 0; i < chunks.size(); ++i) failed(src.error);
    return Outcome::value(out);
  }

  std::uint64_t total = 0;
  for (const auto& [offset, size] : chunks) {
    // Each chunk is clipped to the file's end. With a length of 100, the chunk [90, 20] counts 10,
    // and a chunk starting at 100 or later counts 0.
    if (offset < src.length) total += std::min(size, src.length - offset);
  }
  Progress progress(ctx, path, total);
  Sha256 hash;
  // At most 1 MiB and at least one byte, even when the total is 0. For example, a total of 300 KiB
  // gets a buffer of 300 KiB.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, std::max<std::uint64_t>(total, 1))));

  for (const auto& [offset, size] : chunks) {
    std::uint64_t count = 0;
    // A chunk that chunk_count refuses gets an error entry, and the loop goes on with the next
    // chunk.
    if (!chunk_count(offset, size, src.length, count, error)) {
      failed(error);
      continue;
    }
    if (!src.file.seek(offset, error)) {
      failed(chunk_seek_error(offset, error));
      continue;
    }
    if (sha256_feed(src.file, count, buffer, hash, error, [&progress](std::size_t piece) { progress.add(piece); })) {
      out.push_back(hash.hex_digest());
    } else {
      hash.hex_digest();  // drop what the failed chunk fed in
      failed(chunk_read_error(error, offset, count, src.length));
    }
  }
  return Outcome::value(out);
}

}  // namespace updater::commands
