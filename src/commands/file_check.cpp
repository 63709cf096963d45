#include "commands/file_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/digest.h"
#include "commands/file_steps.h"
#include "platform/file.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Files checked at once: one per core, so archives hash at the disk's or the cores' speed.
constexpr unsigned kMaxWorkers = 32;

struct ChunkSpec {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string hash;
};

struct FileSpec {
  std::string path;
  std::string hash;
  std::vector<ChunkSpec> chunks;
};

bool read_files(const json& v, std::vector<FileSpec>& out, std::string& error) {
  const std::string prefix = "invalid args `files` for command `check_files`: ";
  if (!v.is_array()) {
    error = prefix + "invalid type: " + describe_found(v) + ", expected a sequence";
    return false;
  }
  for (const auto& f : v) {
    const bool shaped = f.is_object() && f.contains("path") && f["path"].is_string() && f.contains("hash") &&
                        f["hash"].is_string() && f.contains("chunks") && f["chunks"].is_array();
    if (!shaped) {
      error = prefix + "invalid value: " + describe_found(f) + ", expected {path, hash, chunks}";
      return false;
    }
    FileSpec spec{f["path"].get<std::string>(), f["hash"].get<std::string>(), {}};
    for (const auto& c : f["chunks"]) {
      if (!c.is_array() || c.size() != 3 || !c[0].is_number_unsigned() || !c[1].is_number_unsigned() || !c[2].is_string()) {
        error = prefix + "invalid value: " + describe_found(c) + ", expected [offset, size, hash]";
        return false;
      }
      spec.chunks.push_back({c[0].get<std::uint64_t>(), c[1].get<std::uint64_t>(), c[2].get<std::string>()});
    }
    out.push_back(std::move(spec));
  }
  return true;
}

// Cumulative progress shared by the workers, sent at most every kProgressInterval.
class CheckProgress {
 public:
  CheckProgress(CommandContext& ctx) : ctx_(ctx), last_(std::chrono::steady_clock::now()) {}
  void add_bytes(std::uint64_t n) {
    bytes_ += n;
    maybe_emit();
  }
  void add_file() {
    files_ += 1;
    maybe_emit();
  }

 private:
  void maybe_emit() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kProgressInterval) return;
    last_ = now;
    json payload = json::object();
    payload["files"] = files_.load();
    payload["bytes"] = bytes_.load();
    try {
      ctx_.events.emit_to(ctx_.window_label, "check-progress", payload);
    } catch (const std::exception&) {
      // Progress is a courtesy; the results still come.
    }
  }

  CommandContext& ctx_;
  std::mutex mutex_;
  std::atomic<std::uint64_t> files_{0};
  std::atomic<std::uint64_t> bytes_{0};
  std::chrono::steady_clock::time_point last_;
};

bool contiguous_from_zero(const std::vector<ChunkSpec>& chunks) {
  std::uint64_t at = 0;
  for (const auto& c : chunks) {
    if (c.offset != at) return false;
    at += c.size;
  }
  return true;
}

std::uint64_t chunks_end(const std::vector<ChunkSpec>& chunks) {
  std::uint64_t end = 0;
  for (const auto& c : chunks) end += c.size;
  return end;
}

json modified_entry(std::size_t index, const std::string& key, const std::string& text) {
  json out = json::object();
  out["index"] = index;
  out[key] = text;
  return out;
}

// Reads [0, length) once, feeding the whole digest and, where the chunks run back to back from 0, each
// chunk's digest on the way.
json check_one(const FileSpec& spec, CheckProgress* progress, std::vector<std::uint8_t>& buffer) {
  json out = json::object();
  json modified = json::array();
  ChunkSource src = open_chunk_source(spec.path);
  if (!src.error.empty()) {
    const bool exists = platform::entry_exists(platform::path_from_utf8(spec.path));
    out["exists"] = exists;
    out["size"] = nullptr;
    out["hash"] = nullptr;
    if (exists) {
      for (std::size_t i = 0; i < spec.chunks.size(); ++i) modified.push_back(modified_entry(i, "error", src.error));
    }
    out["modified"] = modified;
    return out;
  }
  out["exists"] = true;
  out["size"] = src.length;

  const bool one_pass = contiguous_from_zero(spec.chunks);
  // Chunks that run back to back from 0 to exactly the file's length and each match their digest hold
  // the very bytes the manifest's whole digest was made of (the manifest builder hashes both from the
  // same file): the whole digest is then the entry's own, and each byte is hashed once. A file with any
  // other outcome is hashed whole as well, in a second read.
  const bool derive = one_pass && !spec.chunks.empty() && chunks_end(spec.chunks) == src.length;
  Sha256 whole;
  Sha256 chunk_hash;
  std::size_t next = 0;              // the chunk being read in the single pass
  std::uint64_t chunk_left = spec.chunks.empty() ? 0 : spec.chunks[0].size;
  std::string error;
  bool read_ok = src.file.seek(0, error);
  std::uint64_t pos = 0;
  while (read_ok && pos < src.length) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(src.length - pos, buffer.size()));
    if (!src.file.read_exact({buffer.data(), piece}, error)) {
      read_ok = false;
      break;
    }
    if (!derive) whole.update({buffer.data(), piece});
    if (progress) progress->add_bytes(piece);
    if (one_pass) {
      std::size_t used = 0;
      while (used < piece && next < spec.chunks.size()) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left, piece - used));
        chunk_hash.update({buffer.data() + used, take});
        used += take;
        chunk_left -= take;
        if (chunk_left == 0) {
          const std::string digest = chunk_hash.hex_digest();
          if (digest != spec.chunks[next].hash) modified.push_back(modified_entry(next, "hash", digest));
          if (++next < spec.chunks.size()) chunk_left = spec.chunks[next].size;
        }
      }
    }
    pos += piece;
  }
  if (derive && read_ok) {
    if (modified.empty() && next == spec.chunks.size()) {
      out["hash"] = spec.hash;
    } else {
      read_ok = src.file.seek(0, error) && sha256_feed(src.file, src.length, buffer, whole, error);
      out["hash"] = read_ok ? json(whole.hex_digest()) : json(nullptr);
    }
  } else {
    out["hash"] = read_ok ? json(whole.hex_digest()) : json(nullptr);
  }

  if (one_pass && read_ok) {
    // Chunks that run past the end of the file: the one cut short has the digest of what is there, the
    // ones that start at or after the end cannot be read.
    if (next < spec.chunks.size() && chunk_left < spec.chunks[next].size) {
      modified.push_back(modified_entry(next, "hash", chunk_hash.hex_digest()));
      ++next;
    }
    for (; next < spec.chunks.size(); ++next) {
      std::uint64_t count = 0;
      chunk_count(spec.chunks[next].offset, spec.chunks[next].size, src.length, count, error);
      modified.push_back(modified_entry(next, "error", error));
    }
  } else {
    // Chunks in any other layout: each read on its own, as read_file_chunk would.
    modified = json::array();
    for (std::size_t i = 0; i < spec.chunks.size(); ++i) {
      const auto& c = spec.chunks[i];
      std::uint64_t count = 0;
      if (!chunk_count(c.offset, c.size, src.length, count, error)) {
        modified.push_back(modified_entry(i, "error", error));
        continue;
      }
      if (!src.file.seek(c.offset, error)) {
        modified.push_back(modified_entry(i, "error", chunk_seek_error(c.offset, error)));
        continue;
      }
      Sha256 h;
      if (!sha256_feed(src.file, count, buffer, h, error)) {
        modified.push_back(modified_entry(i, "error", chunk_read_error(error, c.offset, count, src.length)));
        continue;
      }
      const std::string digest = h.hex_digest();
      if (digest != c.hash) modified.push_back(modified_entry(i, "hash", digest));
    }
  }
  out["modified"] = modified;
  return out;
}

// A large file whose chunks run back to back from 0 is checked in segments of whole chunks, several at
// once, so that a few large archives keep every core busy. Only the whole digest needs one chain over
// the file, and it is not needed when every chunk matches.
constexpr std::uint64_t kSegmentBytes = 8 << 20;

// One piece of work: a whole file (check_one), or chunks [first, last) of a file split in segments.
struct Unit {
  std::size_t file = 0;
  bool segment = false;
  std::size_t first = 0;
  std::size_t last = 0;
};

// What the segments of one file found, put together by the one that finishes last.
struct SplitState {
  std::atomic<std::size_t> left{0};
  std::atomic<bool> unusual{false};  // a segment could not read its chunks as the manifest lays them out
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::string>> mismatches;  // chunk index, digest on disk
};

std::vector<Unit> plan_units(const std::vector<FileSpec>& files, std::vector<SplitState>& split) {
  std::vector<Unit> units;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& chunks = files[i].chunks;
    if (!contiguous_from_zero(chunks) || chunks_end(chunks) < 2 * kSegmentBytes) {
      units.push_back({i, false, 0, 0});
      continue;
    }
    for (std::size_t first = 0; first < chunks.size();) {
      std::size_t last = first;
      for (std::uint64_t bytes = 0; last < chunks.size() && bytes < kSegmentBytes; ++last) bytes += chunks[last].size;
      units.push_back({i, true, first, last});
      split[i].left += 1;
      first = last;
    }
  }
  return units;
}

// Hashes chunks [first, last) of a file that must be exactly as long as its chunks; false when it is
// not, or a read fails (the whole file is then checked the ordinary way).
bool check_segment(const FileSpec& spec, const Unit& unit, SplitState& state, CheckProgress& progress,
                   std::vector<std::uint8_t>& buffer) {
  ChunkSource src = open_chunk_source(spec.path);
  if (!src.error.empty() || src.length != chunks_end(spec.chunks)) return false;
  std::string error;
  if (!src.file.seek(spec.chunks[unit.first].offset, error)) return false;
  Sha256 hash;
  for (std::size_t i = unit.first; i < unit.last; ++i) {
    if (!sha256_feed(src.file, spec.chunks[i].size, buffer, hash, error, [&](std::size_t piece) { progress.add_bytes(piece); })) {
      return false;
    }
    std::string digest = hash.hex_digest();
    if (digest != spec.chunks[i].hash) {
      std::lock_guard lock(state.mutex);
      state.mismatches.emplace_back(i, std::move(digest));
    }
  }
  return true;
}

// The report of a file whose segments are all done.
json finish_split(const FileSpec& spec, SplitState& state, std::vector<std::uint8_t>& buffer) {
  if (state.unusual) return check_one(spec, nullptr, buffer);
  json out = json::object();
  out["exists"] = true;
  out["size"] = chunks_end(spec.chunks);
  json modified = json::array();
  if (state.mismatches.empty()) {
    out["hash"] = spec.hash;
  } else {
    std::sort(state.mismatches.begin(), state.mismatches.end());
    for (const auto& [index, digest] : state.mismatches) modified.push_back(modified_entry(index, "hash", digest));
    // A file being patched needs its present whole digest, as check_one gives it.
    std::string error;
    ChunkSource src = open_chunk_source(spec.path);
    Sha256 whole;
    const bool ok = src.error.empty() && sha256_feed(src.file, src.length, buffer, whole, error);
    out["hash"] = ok ? json(whole.hex_digest()) : json(nullptr);
  }
  out["modified"] = modified;
  return out;
}

}  // namespace

Outcome check_files(CommandContext& ctx) {
  std::vector<FileSpec> files;
  std::string error;
  if (!read_files(ctx.args.any(0), files, error)) return Outcome::error(error);

  std::vector<SplitState> split(files.size());
  const std::vector<Unit> units = plan_units(files, split);
  std::vector<json> results(files.size());
  CheckProgress progress(ctx);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::vector<std::uint8_t> buffer(kBufferSize);
    for (std::size_t u = next++; u < units.size(); u = next++) {
      const Unit& unit = units[u];
      const FileSpec& spec = files[unit.file];
      if (unit.segment) {
        SplitState& state = split[unit.file];
        if (!state.unusual && !check_segment(spec, unit, state, progress, buffer)) state.unusual = true;
        if (state.left.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        std::lock_guard lock(state.mutex);  // the other segments' findings, seen whole
        results[unit.file] = finish_split(spec, state, buffer);
      } else {
        results[unit.file] = check_one(spec, &progress, buffer);
      }
      progress.add_file();
    }
  };
  const unsigned workers = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < std::min<std::size_t>(workers, units.size()); ++w) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  json out = json::array();
  for (auto& r : results) out.push_back(std::move(r));
  return Outcome::value(out);
}

}  // namespace updater::commands
