#pragma once
// The one-range form of the Range header ("bytes=a-b", "bytes=a-", "bytes=-n") against a file's length.
#include <cstdint>
#include <string_view>

namespace game_service {

struct ByteRange {
  enum class Kind {
    Whole,          // no Range header, another unit, several ranges or bad syntax: answer 200 with all of it
    Partial,        // answer 206 with [start, start + length)
    Unsatisfiable,  // answer 416
  };
  Kind kind = Kind::Whole;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

ByteRange resolve_range(std::string_view header, std::uint64_t file_size);

}  // namespace game_service
