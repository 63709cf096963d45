// The host's copy of the last accepted manifest, kept for revalidation with its ETag.
#include <gtest/gtest.h>

#include "commands/manifest_cache.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using commands::read_manifest_cache;
using commands::write_manifest_cache;

TEST(ManifestCache, KeepsBodyTagAndSignatureOfOneAddressAndIgnoresWhatItCannotRead) {
  test::TempProject project;
  const fs::path data = project / ".appconfig";
  // Nothing has been written yet, so reading finds no copy.
  EXPECT_FALSE(read_manifest_cache(data, "http://a/manifest"));
  // The body exactly as received, line breaks and all.
  const std::string body = "{\"version\":\"1\",\n\"files\":[]}\n\n";
  std::string error;
  const json summary = {{"id", "x"}, {"files", 0}};
  // The entry holds address, ETag, signature, summary and body, in that order; a failed write is
  // reported through error.
  ASSERT_TRUE(write_manifest_cache(data, {"http://a/manifest", "W/\"abc\"", "untrusted comment: x\nsig\n", summary, body}, error)) << error;
  const auto got = read_manifest_cache(data, "http://a/manifest");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, body);
  EXPECT_EQ(got->etag, "W/\"abc\"");
  EXPECT_EQ(got->signature, "untrusted comment: x\nsig\n");
  EXPECT_EQ(got->summary, summary);
  // A lookup only finds the copy stored under exactly the same address.
  EXPECT_FALSE(read_manifest_cache(data, "http://b/manifest")) << "another address has no copy";

  // Empty text, no line break, a non-object header line, a header with only the URL, and broken
  // JSON each read as no copy rather than as an error.
  for (const char* damaged : {"", "no line break", "[1]\nbody", "{\"url\":\"http://a/manifest\"}\nbody", "{broken\nbody"}) {
    test::write_text(data / "manifest-cache", damaged);
    EXPECT_FALSE(read_manifest_cache(data, "http://a/manifest")) << damaged;
  }
}

}  // namespace
}  // namespace updater
