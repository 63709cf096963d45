// The manifest builder's chunks tile each file exactly and its hashes agree with sha256sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "manifest_builder.h"
#include "manifests/manifest_validator.h"
#include "service_fixture.h"

namespace manifest_builder {
namespace {

std::string sha256sum_of(const std::filesystem::path& file) {
  std::string cmd = "sha256sum '" + file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[65] = {};
  size_t n = fread(buf, 1, 64, p);
  pclose(p);
  return std::string(buf, n);
}

class ManifestBuilderTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kChunk = 4096;

  void SetUp() override { root_ = game_service::test::fresh_temp_dir("manifest-builder-test-"); }
  void TearDown() override { std::filesystem::remove_all(root_); }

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
    size_t chunks;
  };
  const Case cases[] = {
      {"empty.txt", 0, 0},
      {"one byte.bin", 1, 1},
      {"exactly one chunk.bin", kChunk, 1},
      {"one byte over.bin", kChunk + 1, 2},
      {"sub/dir/several.bin", 5 * kChunk + 123, 6},
  };
  unsigned seed = 1;
  for (const auto& c : cases) write(c.name, c.size, seed++);

  Options options{root_, "3.1.4", "http://127.0.0.1:8787/files/3.1.4/", kChunk, 2};
  auto files = list_files(root_);
  auto entries = hash_files(options, files);
  ASSERT_EQ(entries.size(), std::size(cases));

  for (const auto& c : cases) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const FileEntry& e) { return e.path == c.name; });
    ASSERT_NE(it, entries.end()) << c.name;
    EXPECT_EQ(it->size, c.size) << c.name;
    EXPECT_EQ(it->hash, sha256sum_of(root_ / c.name)) << c.name;
    ASSERT_EQ(it->chunks.size(), c.chunks) << c.name;
    std::uint64_t next = 0;
    for (const auto& chunk : it->chunks) {
      EXPECT_EQ(chunk.offset, next) << c.name;
      EXPECT_GT(chunk.size, 0u);
      EXPECT_LE(chunk.size, kChunk);
      // The chunk's bytes, cut out with dd, hash to the chunk's hash.
      auto slice = root_ / "slice.tmp";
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
  for (int i = 0; i < 40; ++i) write("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin", 100u * i, i);
  write("with space#1.txt", 10, 99);
  Options one{root_, "1", "http://h:1/files/1", kChunk, 1};
  Options two = one;
  two.threads = 2;
  auto files = list_files(root_);
  auto a = manifest_json(one, hash_files(one, files));
  auto b = manifest_json(two, hash_files(two, files));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));

  auto spaced = std::find_if(a["files"].begin(), a["files"].end(), [](const auto& f) { return f["path"] == "with space#1.txt"; });
  ASSERT_NE(spaced, a["files"].end());
  EXPECT_EQ((*spaced)["downloadUrl"], "http://h:1/files/1/with%20space%231.txt");
  EXPECT_EQ((*spaced)["chunks"][0]["url"], (*spaced)["downloadUrl"]);
  // What the builder writes is what the service accepts.
  EXPECT_TRUE(game_service::validate_manifest(a.dump()).ok);
}

TEST_F(ManifestBuilderTest, UnreadableFileIsAnErrorWithItsName) {
  EXPECT_THROW(
      {
        try {
          hash_file(root_ / "missing.bin", "missing.bin", kChunk);
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
}  // namespace manifest_builder
