// The manifest builder's content-defined chunks tile each file exactly, its hashes agree with sha256sum,
// and the fine index it writes beside each file is the one its manifest names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "manifest_builder.h"
#include "manifests/manifest_validator.h"
#include "service_fixture.h"

namespace manifest_builder {
namespace {

// The path is single-quoted for the shell so names with spaces work. The result is the first 64
// characters of sha256sum's output, the hex digest, or empty if the command cannot start.
std::string sha256sum_of(const std::filesystem::path& file) {
  std::string cmd = "sha256sum '" + file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  // The buffer has 65 bytes so it stays terminated. Only the n bytes actually read become the
  // string.
  char buf[65] = {};
  size_t n = fread(buf, 1, 64, p);
  pclose(p);
  return std::string(buf, n);
}

class ManifestBuilderTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kChunk = 4096;
  // The builder's minimum and maximum chunk sizes for kChunk are taken from here and used as
  // bounds in the tiling checks.
  const updater::patch::CdcParams params = coarse_params(kChunk);

  void SetUp() override { root_ = game_service::test::fresh_temp_dir("manifest-builder-test-"); }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The seed decides the bytes, so each file's content is the same on every run. Parent folders
  // such as sub/dir are created first.
  void write(const std::string& rel, size_t size, unsigned seed) {
    auto path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::string bytes(size, '\0');
    std::mt19937 rng(seed);
    for (auto& c : bytes) c = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  }

  std::filesystem::path root_;
};

TEST_F(ManifestBuilderTest, ChunksCoverEachFileAndHashesMatchSha256sum) {
  struct Case {
    const char* name;
    size_t size;
  };
  // Sizes up to params.min must give one chunk, or none for the empty file. 40 chunks' worth must
  // be cut into more than 20.
  const Case cases[] = {
      {"empty.txt", 0},
      {"one byte.bin", 1},
      {"at the minimum.bin", kChunk / 4},
      {"one chunk or two.bin", kChunk + 1},
      {"sub/dir/several.bin", 40 * kChunk + 123},
  };
  unsigned seed = 1;
  for (const auto& c : cases) write(c.name, c.size, seed++);

  // Two hashing threads are used. The last two fields are left empty here; the index test fills
  // them with a folder and a base address.
  Options options{root_, "3.1.4", "http://127.0.0.1:8787/files/3.1.4/", kChunk, 2, {}, {}};
  auto files = list_files(root_);
  auto entries = hash_files(options, files);
  ASSERT_EQ(entries.size(), std::size(cases));

  for (const auto& c : cases) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const FileEntry& e) { return e.path == c.name; });
    ASSERT_NE(it, entries.end()) << c.name;
    EXPECT_EQ(it->size, c.size) << c.name;
    EXPECT_EQ(it->hash, sha256sum_of(root_ / c.name)) << c.name;
    if (c.size <= params.min) {
      EXPECT_EQ(it->chunks.size(), c.size == 0 ? 0u : 1u) << c.name;
    }
    if (c.size > 10 * kChunk) {
      EXPECT_GT(it->chunks.size(), 20u) << c.name;
    }
    // `next` is where the following chunk must start. Ending at exactly c.size proves the chunks
    // tile the file with no gap or overlap.
    std::uint64_t next = 0;
    for (const auto& chunk : it->chunks) {
      EXPECT_EQ(chunk.offset, next) << c.name;
      EXPECT_GT(chunk.size, 0u);
      EXPECT_LE(chunk.size, params.max);
      // Only the final chunk may be shorter than params.min.
      if (&chunk != &it->chunks.back()) {
        EXPECT_GE(chunk.size, params.min);
      }
      // The chunk's bytes, cut out with dd, hash to the chunk's hash.
      auto slice = root_ / "slice.tmp";
      // With bs=1, skip and count are byte offsets, so dd copies exactly the chunk's bytes.
      std::string cmd = "dd if='" + (root_ / c.name).string() + "' of='" + slice.string() +
                        "' bs=1 skip=" + std::to_string(chunk.offset) + " count=" + std::to_string(chunk.size) +
                        " status=none";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      EXPECT_EQ(chunk.hash, sha256sum_of(slice)) << c.name << " @" << chunk.offset;
      std::filesystem::remove(slice);
      next += chunk.size;
    }
    EXPECT_EQ(next, c.size) << c.name;
  }
}

TEST_F(ManifestBuilderTest, ManifestAddressesAndOrderDoNotDependOnThreads) {
  // This writes 40 files spread over d0, d1 and d2 with sizes 0 to 3900 bytes, plus a name
  // containing a space and '#'.
  for (int i = 0; i < 40; ++i) write("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin", 100u * i, i);
  write("with space#1.txt", 10, 99);
  Options one{root_, "1", "http://h:1/files/1", kChunk, 1, {}, {}};
  Options two = one;
  two.threads = 2;
  auto files = list_files(root_);
  // The same files hashed with one thread and with two must give identical JSON. So file order
  // cannot depend on which worker finishes first.
  auto a = manifest_json(one, hash_files(one, files));
  auto b = manifest_json(two, hash_files(two, files));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));

  auto spaced = std::find_if(a["files"].begin(), a["files"].end(), [](const auto& f) { return f["path"] == "with space#1.txt"; });
  ASSERT_NE(spaced, a["files"].end());
  // The space is encoded as %20 and '#' as %23. The file's first chunk points at the same address
  // as the whole file.
  EXPECT_EQ((*spaced)["downloadUrl"], "http://h:1/files/1/with%20space%231.txt");
  EXPECT_EQ((*spaced)["chunks"][0]["url"], (*spaced)["downloadUrl"]);
  // What the builder writes is what the service accepts.
  EXPECT_TRUE(game_service::validate_manifest(a.dump()).ok);
}

TEST_F(ManifestBuilderTest, IndexesAreWrittenApartAndNamedInTheManifest) {
  write("data/big.pck", 200000, 4);
  write("empty.txt", 0, 5);
  // The index folder is a sibling of root_, so list_files never sees the .cdcidx files. TearDown
  // does not remove it, hence the removal at the end.
  const auto index_dir = root_.parent_path() / (root_.filename().string() + "-index");
  Options options{root_, "2", "http://h/files/2", 16384, 1, index_dir, "http://h/index/2/"};
  const auto entries = hash_files(options, list_files(root_));
  write_indexes(options, entries);
  const auto manifest = manifest_json(options, entries);
  // "data/big.pck" sorts before "empty.txt", so it is files[0].
  const auto& big = manifest["files"][0];
  ASSERT_EQ(big["path"], "data/big.pck");
  EXPECT_EQ(big["index"]["url"], "http://h/index/2/data/big.pck.cdcidx");
  EXPECT_EQ(big["index"]["hash"], sha256sum_of(index_dir / "data/big.pck.cdcidx"));
  EXPECT_EQ(big["index"]["size"], std::filesystem::file_size(index_dir / "data/big.pck.cdcidx"));
  EXPECT_FALSE(manifest["files"][1].contains("index")) << "an empty file has nothing to index";
  EXPECT_TRUE(game_service::validate_manifest(manifest.dump()).ok);
  std::filesystem::remove_all(index_dir);
}

TEST_F(ManifestBuilderTest, UnreadableFileIsAnErrorWithItsName) {
  EXPECT_THROW(
      {
        try {
          // The catch checks that the message names the file, then rethrows so EXPECT_THROW still
          // sees a runtime_error.
          hash_file(root_ / "missing.bin", "missing.bin", params);
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
}  // namespace manifest_builder
