// The UI's files compiled into the executable, Brotli-compressed and keyed by their path with a leading
// "/", and the look-up with fallbacks that the window's URL scheme answers from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace updater::assets {

struct EmbeddedAsset {
  std::string_view key;  // "/assets/index.js"
  const std::uint8_t* data;
  std::size_t size;  // compressed size
};

struct ServedAsset {
  std::string key;  // the key that answered
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

inline constexpr std::string_view kIndexKey = "/index.html";

class AssetStore {
 public:
  // `assets` must stay alive as long as the store; it need not be sorted.
  explicit AssetStore(std::span<const EmbeddedAsset> assets);

  const EmbeddedAsset* find(std::string_view key) const;

  // The asset for a request path (percent-encoded as in the address): the path itself, else the path with
  // ".html" (after a diagnostic line), else the index document. Nothing only when even the index is missing
  // or an asset does not decompress.
  std::optional<ServedAsset> serve(std::string_view request_path, const std::function<void(std::string_view)>& diagnostic) const;

 private:
  std::vector<EmbeddedAsset> sorted_;
};

// Whole-buffer Brotli decompression; nothing when the data is not a complete Brotli stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

// The content type of a file from its first bytes and the extension of its name.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> head);

// "%20" and friends decoded; an invalid escape is kept as written.
std::string percent_decode(std::string_view text);

// The executable's own table, generated at build time from the UI's build output.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace updater::assets
