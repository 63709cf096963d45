// The order of work for building a new file: runs of bytes copied from the local file and runs fetched
// from the file server, in the new file's order. Fetches that touch are one request; a short copy
// between two fetches is fetched with them, so a change costs one request, not one per small chunk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "patch/format/chunk_index.h"
#include "patch/matching/local_chunks.h"

namespace updater::patch {

struct RemoteChunk {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string hash;  // SHA-256, lowercase hexadecimal
};

struct PatchOp {
  enum class Kind { Copy, Fetch };
  Kind kind = Kind::Copy;
  std::uint64_t from = 0;    // Copy: offset in the local file; Fetch: offset in the new file
  std::uint64_t length = 0;
};

struct PatchPlan {
  std::vector<PatchOp> ops;
  std::uint64_t local_bytes = 0;
  std::uint64_t network_bytes = 0;
  std::size_t requests = 0;
  // Per manifest chunk: taken whole from a local chunk with its SHA-256.
  std::vector<bool> whole;
};

// A copy between two fetches that is at most this long is fetched instead.
inline constexpr std::uint64_t kCoalesceGap = 4096;

// The manifest chunks that the local file does not hold whole, in order.
std::vector<std::size_t> missing_chunks(const std::vector<RemoteChunk>& remote, const LocalChunks& local);

// `parts` holds the fine chunks of (some of) the missing manifest chunks; a missing chunk without a part
// is fetched whole.
PatchPlan plan_patch(const std::vector<RemoteChunk>& remote, const LocalChunks& local,
                     const std::map<std::size_t, std::vector<FineChunk>>& parts);

}  // namespace updater::patch
