/*
 * Turns the manifest's chunk list into copy and fetch runs for building the new file. A chunk
 * found whole locally by SHA-256 and size is copied. Otherwise its given fine chunks are copied or
 * fetched one by one, and a chunk with no fine split is fetched whole. A second pass fetches short
 * copies that sit between fetches, merges the runs that touch, and counts requests and bytes.
 */
#include "patch/applying/patch_plan.h"

namespace updater::patch {

namespace {

void append(std::vector<PatchOp>& ops, PatchOp::Kind kind, std::uint64_t from, std::uint64_t length) {
  if (length == 0) return;
  // Merges only ops of the same kind that are contiguous in their source: Copy 0+100 then Copy
  // 100+50 becomes Copy 0+150.
  if (!ops.empty() && ops.back().kind == kind && ops.back().from + ops.back().length == from) {
    ops.back().length += length;
    return;
  }
  ops.push_back({kind, from, length});
}

}  // namespace

std::vector<std::size_t> missing_chunks(const std::vector<RemoteChunk>& remote, const LocalChunks& local) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < remote.size(); ++i) {
    if (local.coarse.count(coarse_key(remote[i].hash, remote[i].size)) == 0) out.push_back(i);
  }
  return out;
}

PatchPlan plan_patch(const std::vector<RemoteChunk>& remote, const LocalChunks& local,
                     const std::map<std::size_t, std::vector<FineChunk>>& parts) {
  std::vector<PatchOp> ops;
  std::vector<bool> whole_chunks(remote.size(), false);
  for (std::size_t i = 0; i < remote.size(); ++i) {
    const auto& chunk = remote[i];
    const auto whole = local.coarse.find(coarse_key(chunk.hash, chunk.size));
    if (whole != local.coarse.end()) {
      whole_chunks[i] = true;
      append(ops, PatchOp::Kind::Copy, whole->second, chunk.size);
      continue;
    }
    const auto part = parts.find(i);
    if (part == parts.end()) {
      append(ops, PatchOp::Kind::Fetch, chunk.offset, chunk.size);
      continue;
    }
    // `at` follows the new-file offset through the fine chunks, so each fetched piece is addressed
    // where it sits in the new file.
    std::uint64_t at = chunk.offset;
    for (const auto& fine : part->second) {
      const auto found = local.fine.find(FineKey{fine.digest, fine.size});
      if (found != local.fine.end()) {
        append(ops, PatchOp::Kind::Copy, found->second, fine.size);
      } else {
        append(ops, PatchOp::Kind::Fetch, at, fine.size);
      }
      at += fine.size;
    }
  }

  // A short copy between two fetches becomes part of one request.
  PatchPlan plan;
  plan.whole = std::move(whole_chunks);
  // Offset in the new file of the current op; a copy turned into a fetch reads its bytes from
  // there, so it joins the fetches beside it.
  std::uint64_t out_at = 0;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    PatchOp op = ops[k];
    const bool between = op.kind == PatchOp::Kind::Copy && op.length <= kCoalesceGap && k > 0 && k + 1 < ops.size() &&
                         ops[k - 1].kind == PatchOp::Kind::Fetch && ops[k + 1].kind == PatchOp::Kind::Fetch;
    if (between) op = {PatchOp::Kind::Fetch, out_at, op.length};
    if (op.kind == PatchOp::Kind::Fetch) {
      const bool joins = !plan.ops.empty() && plan.ops.back().kind == PatchOp::Kind::Fetch;
      append(plan.ops, op.kind, op.from, op.length);
      // Fetches that follow a fetch merge into it, because the runs cover the new file in order;
      // only the first fetch of a merged run counts a request.
      if (!joins) ++plan.requests;
      plan.network_bytes += op.length;
    } else {
      append(plan.ops, op.kind, op.from, op.length);
      plan.local_bytes += op.length;
    }
    out_at += op.length;
  }
  return plan;
}

}  // namespace updater::patch
