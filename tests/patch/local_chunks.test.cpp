// The installed file's cut, shared out over segments and threads, finds exactly the chunks of one cut
// from its start: where the segments' cuts meet soon, and where a run of equal bytes (cut only at the
// maximum, out of step) keeps them apart past a segment's end.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "commands/digest.h"
#include "patch/matching/cdc.h"
#include "patch/matching/local_chunks.h"
#include "support/bridge_harness.h"

namespace updater::patch {
namespace {

TEST(LocalChunks, SegmentsCutOnSeveralThreadsFindWhatOneCutFromTheStartFinds) {
  const CdcParams coarse{16384, 65536, 262144};
  const CdcParams fine = fine_params_for(coarse);
  std::mt19937 rng(11);
  std::vector<std::uint8_t> data(6u << 20);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // Equal bytes across the segment starts at 1 and 3 MiB (for 1 MiB segments), longer than one largest
  // chunk past them.
  std::fill(data.begin() + (900 << 10), data.begin() + (1600 << 10), std::uint8_t{0});
  std::fill(data.begin() + (3 << 20) - 1000, data.begin() + (3 << 20) + (400 << 10), std::uint8_t{7});

  // Every third chunk of the whole cut is one the new file wants.
  std::unordered_set<std::string> wanted;
  const TwoLevelCut two(coarse, fine);
  std::vector<std::uint32_t> lengths;
  std::size_t n = 0;
  for (std::size_t at = 0; at < data.size(); ++n) {
    const std::size_t len = two(std::span(data).subspan(at), lengths);
    if (n % 3 == 0) wanted.insert(coarse_key(commands::sha256_hex(std::span(data).subspan(at, len)), len));
    at += len;
  }
  ASSERT_GT(wanted.size(), 10u);

  test::TempProject project;
  const auto path = project / "old.pck";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const CutRule rule{&coarse, nullptr, &fine};
  const auto cut = [&](std::uint64_t segment) {
    LocalChunks out;
    std::string error;
    EXPECT_TRUE(index_local_file(path, data.size(), rule, wanted, out, error, segment)) << error;
    return out;
  };
  const LocalChunks whole = cut(data.size());
  EXPECT_EQ(whole.coarse.size(), wanted.size());
  for (const std::uint64_t segment : {std::uint64_t{1} << 20, std::uint64_t{700000}, std::uint64_t{524288}}) {
    const LocalChunks parts = cut(segment);
    EXPECT_EQ(parts.coarse, whole.coarse) << segment;
    EXPECT_EQ(parts.fine, whole.fine) << segment;
  }
}

}  // namespace
}  // namespace updater::patch
