// Brotli-compresses a text the way embed-assets stores the UI's files, for tests that build their own
// asset tables.
#pragma once

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace updater::test {

inline std::vector<std::uint8_t> brotli_compress(const std::string& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const std::uint8_t*>(raw.data()), &size, out.data()));
  out.resize(size);
  return out;
}

}  // namespace updater::test
