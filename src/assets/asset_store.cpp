/*
 * Answers the window's asset requests from the compressed table compiled into the executable. The
 * constructor copies the entries and sorts them by key once, so find can binary-search them. serve
 * decodes the request path and resolves it through find with its fallbacks, then decompresses the
 * chosen entry and types it with content_type_for.
 */
#include "assets/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>

namespace updater::assets {

AssetStore::AssetStore(std::span<const EmbeddedAsset> assets) : sorted_(assets.begin(), assets.end()) {
  // Sorting by key is what lets lower_bound in find work; with duplicate keys, which entry answers
  // is not fixed, since std::sort is not stable.
  std::sort(sorted_.begin(), sorted_.end(), [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key < b.key; });
}

const EmbeddedAsset* AssetStore::find(std::string_view key) const {
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                   [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  // lower_bound lands on the first key not below the one asked for, so a miss shows as inequality:
  // "/b.js" among "/a.js" and "/c.js" lands on "/c.js".
  if (it == sorted_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<ServedAsset> AssetStore::serve(std::string_view request_path,
                                             const std::function<void(std::string_view)>& diagnostic) const {
  std::string path = percent_decode(request_path);
  // Decoding comes first, so "/my%20app.js" looks up "/my app.js"; "a.js" becomes "/a.js" and the
  // empty path becomes "/", matching the table's keys.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');

  // The window opens the index document at the root, without the page name in the address.
  const EmbeddedAsset* found = path == "/" ? find(kIndexKey) : find(path);
  // A missing "/settings" tries "/settings.html"; the root skips this step because it already
  // asked for the index.
  if (found == nullptr && path != "/") {
    const std::string with_html = path + ".html";
    if (diagnostic) diagnostic("Asset `" + path + "` not found; fallback to " + with_html);
    found = find(with_html);
  }
  // When the root itself missed the index, this asks again, misses again, and the request gets
  // nothing.
  if (found == nullptr) found = find(kIndexKey);
  if (found == nullptr) return std::nullopt;

  auto bytes = brotli_decompress({found->data, found->size});
  // A broken entry yields nothing instead of falling back to another asset.
  if (!bytes) return std::nullopt;
  ServedAsset served;
  served.key = std::string(found->key);
  served.content_type = content_type_for(found->key, *bytes);
  served.bytes = std::move(*bytes);
  return served;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(compressed.size() * 4);
  std::size_t avail_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // An output size of zero with no buffer makes the decoder keep its output internally, and
    // BrotliDecoderTakeOutput hands it over chunk by chunk.
    std::size_t avail_out = 0;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, nullptr, nullptr);
    std::size_t chunk = 0;
    const std::uint8_t* produced = BrotliDecoderTakeOutput(state, &chunk);
    out.insert(out.end(), produced, produced + chunk);
    while (BrotliDecoderHasMoreOutput(state)) {
      produced = BrotliDecoderTakeOutput(state, &chunk);
      out.insert(out.end(), produced, produced + chunk);
    }
  }
  BrotliDecoderDestroyInstance(state);
  // Truncated input ends the loop with NEEDS_MORE_INPUT, and bytes left after a complete stream
  // keep avail_in above zero; both give nothing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present and hex: "%2F" becomes "/", while a trailing "%2" or "%zz" is
    // copied as written.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace updater::assets
