// The content-defined chunker, the index format and the plan: same bytes give the same cuts wherever
// they sit, the bounds hold, the index reads back and refuses what does not fit, and a plan copies what
// is held and fetches the rest in few requests.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <set>

#include "patch/applying/patch_plan.h"
#include "patch/format/chunk_index.h"
#include "patch/matching/cdc.h"

namespace updater::patch {
namespace {

std::vector<std::uint8_t> seeded(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Offsets of the cuts (chunk ends) of a whole buffer.
std::set<std::size_t> cut_ends(const CdcParams& p, const std::vector<std::uint8_t>& data) {
  std::set<std::size_t> ends;
  std::size_t at = 0;
  for (const auto len : cut_all(p, data)) ends.insert(at += len);
  return ends;
}

TEST(Chunker, BoundsHoldAndTheAverageIsNearItsTarget) {
  for (const CdcParams& p : {kFineParams, CdcParams{1024, 4096, 16384}}) {
    const auto data = seeded(8u << 20, 7);
    const auto lengths = cut_all(p, data);
    ASSERT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0}), data.size());
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
      EXPECT_GE(lengths[i], p.min);
      EXPECT_LE(lengths[i], p.max);
    }
    const double mean = static_cast<double>(data.size()) / static_cast<double>(lengths.size());
    EXPECT_GT(mean, 0.8 * p.avg) << p.avg;
    EXPECT_LT(mean, 1.4 * p.avg) << p.avg;
  }
  // Bytes that never give a cut (all equal) are cut at the maximum.
  const std::vector<std::uint8_t> flat(100000, 0);
  for (const auto len : cut_all(kFineParams, flat)) EXPECT_TRUE(len == kFineParams.max || len == 100000 % kFineParams.max);
}

// Offsets of the manifest chunks' ends of a whole buffer, cut in two levels.
std::set<std::size_t> coarse_ends(const CdcParams& coarse, const std::vector<std::uint8_t>& data) {
  const TwoLevelCut two(coarse, fine_params_for(coarse));
  std::vector<std::uint32_t> fine;
  std::set<std::size_t> ends;
  for (std::size_t at = 0; at < data.size();) ends.insert(at += two(std::span(data).subspan(at), fine));
  return ends;
}

TEST(Chunker, SameBytesGiveTheSameCutsAtAnyShiftOnBothLevels) {
  const auto body = seeded(8u << 20, 3);
  const CdcParams coarse{65536, 262144, 1048576};
  struct Level {
    const char* name;
    std::function<std::set<std::size_t>(const std::vector<std::uint8_t>&)> cut;
    std::size_t settle;  // bytes after which the two copies must agree
  };
  const Level levels[] = {
      {"fine", [](const auto& d) { return cut_ends(kFineParams, d); }, 4 * kFineParams.max},
      {"manifest", [&](const auto& d) { return coarse_ends(coarse, d); }, 2 * coarse.max},
  };
  for (const auto& level : levels) {
    const auto base = level.cut(body);
    for (const std::size_t shift : {1u, 7u, 4096u, 65537u}) {
      auto moved = seeded(shift, 99);
      moved.insert(moved.end(), body.begin(), body.end());
      const auto ends = level.cut(moved);
      // Past the first few chunks every cut of the body is a cut of the shifted copy, moved by the shift.
      std::size_t agreed = 0, after = 0;
      for (const auto e : base) {
        if (e < level.settle) continue;
        ++after;
        agreed += ends.count(e + shift);
      }
      EXPECT_GT(after, 5u) << level.name;
      EXPECT_EQ(agreed, after) << level.name << " shifted by " << shift;
    }
  }
}

TEST(ChunkIndex, ReadsBackAndRefusesWhatDoesNotFit) {
  const auto data = seeded(300000, 5);
  const CdcParams coarse{16384, 65536, 262144};
  std::vector<std::vector<FineChunk>> parts;
  std::vector<std::uint64_t> sizes;
  const TwoLevelCut two(coarse, kFineParams);
  std::vector<std::uint32_t> lengths;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t len = two(std::span(data).subspan(at), lengths);
    parts.push_back(fine_chunks(std::span(data).subspan(at, len), lengths));
    sizes.push_back(len);
    at += len;
  }
  const auto bytes = encode_index(data.size(), coarse, kFineParams, parts);
  std::uint64_t entries = 0;
  for (const auto& p : parts) entries += p.size();
  EXPECT_EQ(bytes.size(), index_header_bytes(parts.size()) + kIndexEntryBytes * entries);
  EXPECT_LT(bytes.size(), data.size() * 3 / 1000) << "the index costs under 0.3 % of its file";

  IndexHeader header;
  std::string error;
  ASSERT_TRUE(parse_header(bytes, data.size(), parts.size(), bytes.size(), header, error)) << error;
  EXPECT_EQ(header.coarse, coarse);
  EXPECT_EQ(header.fine, kFineParams);
  std::uint64_t at = header.header_bytes();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::vector<FineChunk> read;
    const auto len = header.counts[i] * kIndexEntryBytes;
    ASSERT_TRUE(parse_part(std::span(bytes).subspan(at, len), header.counts[i], sizes[i], read, error)) << error;
    ASSERT_EQ(read.size(), parts[i].size());
    EXPECT_EQ(read.back().digest, parts[i].back().digest);
    // Sizes that run past the manifest chunk are refused.
    if (i == 0) {
      EXPECT_FALSE(parse_part(std::span(bytes).subspan(at, len), header.counts[i], sizes[i] - 1, read, error));
    }
    at += len;
  }

  EXPECT_FALSE(parse_header(bytes, data.size() + 1, parts.size(), bytes.size(), header, error));
  EXPECT_FALSE(parse_header(bytes, data.size(), parts.size() + 1, bytes.size(), header, error));
  EXPECT_FALSE(parse_header(bytes, data.size(), parts.size(), bytes.size() + 10, header, error));
  auto broken = bytes;
  broken[0] = 'X';
  EXPECT_FALSE(parse_header(broken, data.size(), parts.size(), bytes.size(), header, error));
}

TEST(PatchPlan, CopiesWhatIsHeldAndFetchesTheRestInFewRequests) {
  // Four manifest chunks of 40 KiB, each of five fine chunks of 8 KiB.
  std::vector<RemoteChunk> remote;
  std::map<std::size_t, std::vector<FineChunk>> parts;
  LocalChunks local;
  for (std::size_t i = 0; i < 4; ++i) remote.push_back({i * 40960, 40960, std::string(63, 'a') + char('0' + i)});
  // Chunk 0 is held whole at local offset 1000; chunks 1 and 3 differ in their fine chunks; chunk 2 is
  // missing without a part (fetched whole).
  local.coarse[coarse_key(remote[0].hash, 40960)] = 1000;
  for (const std::size_t i : {1u, 3u}) {
    for (std::uint8_t k = 0; k < 5; ++k) {
      FineChunk c;
      c.size = 8192;
      c.digest = {static_cast<std::uint8_t>(i), k};
      parts[i].push_back(c);
    }
  }
  // Held: chunk 1's first two fine chunks (side by side locally) and chunk 3's last two.
  for (const std::size_t k : {0u, 1u}) local.fine[FineKey{parts[1][k].digest, 8192}] = 100000u + k * 8192u;
  local.fine[FineKey{parts[3][3].digest, 8192}] = 500000;
  local.fine[FineKey{parts[3][4].digest, 8192}] = 700000;
  const auto plan = plan_patch(remote, local, parts);
  // Copy 0 + chunk 1's first two fine chunks (contiguous locally: one copy), then one fetch of chunk 1's
  // last three, chunk 2 whole and chunk 3's first three, then two copies.
  ASSERT_EQ(plan.ops.size(), 5u);
  EXPECT_EQ(plan.ops[0].kind, PatchOp::Kind::Copy);
  EXPECT_EQ(plan.ops[1].from, 100000u);
  EXPECT_EQ(plan.ops[1].length, 16384u);
  EXPECT_EQ(plan.ops[2].kind, PatchOp::Kind::Fetch);
  EXPECT_EQ(plan.ops[2].from, 40960u + 16384u);
  EXPECT_EQ(plan.ops[2].length, 3 * 8192u + 40960u + 3 * 8192u);
  EXPECT_EQ(plan.requests, 1u);
  EXPECT_EQ(plan.local_bytes + plan.network_bytes, 4 * 40960u);
  EXPECT_EQ(plan.whole, (std::vector<bool>{true, false, false, false}));
}

}  // namespace
}  // namespace updater::patch
