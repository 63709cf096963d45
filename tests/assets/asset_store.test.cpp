/*
 * Tests the embedded asset store and content-type detection. The fixture Brotli-compresses each
 * added asset and builds an EmbeddedAsset table that points into its own buffers. It serves paths
 * through AssetStore and collects any diagnostic lines the store reports. The cases cover
 * percent-encoded names, `/` as the index, the `.html` fallback, the fallback to the index, and
 * failures on corrupt data. They also check that a type read from the leading bytes wins over the
 * extension.
 */
#include <gtest/gtest.h>

#include "assets/asset_store.h"
#include "support/brotli_compress.h"

namespace updater::assets {
namespace {

const auto compress = updater::test::brotli_compress;

class Store : public ::testing::Test {
 protected:
  // The key and its compressed blob are kept at the same index in two parallel vectors.
  void add(const std::string& key, const std::string& raw) {
    keys_.push_back(key);
    blobs_.push_back(compress(raw));
  }
  AssetStore make() {
    table_.clear();
    // table_ is rebuilt from scratch on each call, so it matches keys_ and blobs_. This includes
    // entries pushed directly, as the corrupt-index case does.
    for (std::size_t i = 0; i < keys_.size(); ++i) table_.push_back({keys_[i], blobs_[i].data(), blobs_[i].size()});
    return AssetStore(table_);
  }
  std::string serve_text(const AssetStore& store, const std::string& path, std::vector<std::string>* diag = nullptr) {
    auto served = store.serve(path, [&](std::string_view line) {
      if (diag) diag->emplace_back(line);
    });
    if (!served) return "<none>";
    return std::string(served->bytes.begin(), served->bytes.end());
  }

  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<EmbeddedAsset> table_;
};

TEST_F(Store, LookUpAndFallbacks) {
  add("/index.html", "<!doctype html>index");
  add("/about.html", "<p>about</p>");
  add("/img/Imagem do WhatsApp à(s).jpg", "\xff\xd8\xff\xe0jpeg");
  add("/assets/app.js", "console.log(1)");
  const AssetStore store = make();

  struct Case {
    std::string path;
    std::string body;
    std::vector<std::string> diagnostics;
  };
  const std::vector<Case> cases = {
      {"/", "<!doctype html>index", {}},
      {"/assets/app.js", "console.log(1)", {}},
      {"/img/Imagem%20do%20WhatsApp%20%C3%A0(s).jpg", "\xff\xd8\xff\xe0jpeg", {}},
      {"/about", "<p>about</p>", {"Asset `/about` not found; fallback to /about.html"}},
      {"/donation-order/17", "<!doctype html>index", {"Asset `/donation-order/17` not found; fallback to /donation-order/17.html"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> diag;
    EXPECT_EQ(serve_text(store, c.path, &diag), c.body) << c.path;
    EXPECT_EQ(diag, c.diagnostics) << c.path;
  }
}

TEST_F(Store, FailsOnlyWithoutAnIndexOrOnCorruptData) {
  add("/a.js", "x");
  // Without an index, an unknown path gets nothing, while a key that is present is still served.
  EXPECT_EQ(serve_text(make(), "/missing"), "<none>");
  EXPECT_EQ(serve_text(make(), "/a.js"), "x");

  keys_.push_back("/index.html");
  // An index whose bytes are not a valid Brotli stream leaves even `/` unserved.
  blobs_.push_back({1, 2, 3, 4});
  EXPECT_EQ(serve_text(make(), "/"), "<none>");
  EXPECT_FALSE(brotli_decompress(std::vector<std::uint8_t>{}).has_value());
  auto whole = compress("abcdef");
  // Dropping the last byte leaves a truncated stream, which must fail just as empty input does.
  whole.pop_back();
  EXPECT_FALSE(brotli_decompress(whole).has_value());
}

TEST(ContentType, FromSignatureThenExtension) {
  auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/index.html", "<!doctype html>", "text/html;charset=utf-8"},
      {"/assets/index-1.js", "export{}", "text/javascript;charset=utf-8"},
      {"/assets/index-1.css", "body{}", "text/css;charset=utf-8"},
      {"/vite.svg", "<svg/>", "image/svg+xml;charset=utf-8"},
      {"/img/pix.webp", "RIFF\x10\0\0\0WEBPVP8 ", "image/webp"},
      {"/img/chest/basic.png", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"/img/renamed.png", "\xff\xd8\xff\xe0", "image/jpeg"},  // the bytes win over a wrong extension
      {"/img/img.rar", std::string("Rar!\x1a\x07\x01\0", 8), "application/vnd.rar"},
      {"/LICENSE", "plain words", "text/plain;charset=utf-8"},
      {"/blob", std::string("\0\1\2", 3), "application/octet-stream"},
  };
  for (const auto& [key, head, type] : cases) EXPECT_EQ(content_type_for(key, bytes(head)), type) << key;
}

}  // namespace
}  // namespace updater::assets
