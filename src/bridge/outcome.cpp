/*
 * Serialises byte buffers as JSON arrays of decimal numbers using a table of each byte value's
 * text, built once, and gives an Outcome the form handed to the page. append_byte_array_json grows
 * the string to the worst case, copies fixed four-byte slots and trims what was not used.
 */
#include "bridge/outcome.h"

#include <array>
#include <cstring>

namespace updater {

namespace {

struct ByteTexts {
  std::array<char, 256 * 4> text{};  // up to three digits plus the separator, per byte value
  std::array<std::uint8_t, 256> len{};
  // Slot v holds v's digits and a comma: 7 gives "7," with len 2, and 200 gives "200," with len 4.
  ByteTexts() {
    for (int v = 0; v < 256; ++v) {
      char* p = &text[static_cast<std::size_t>(v) * 4];
      std::uint8_t n = 0;
      if (v >= 100) p[n++] = static_cast<char>('0' + v / 100);
      if (v >= 10) p[n++] = static_cast<char>('0' + (v / 10) % 10);
      p[n++] = static_cast<char>('0' + v % 10);
      p[n++] = ',';
      len[static_cast<std::size_t>(v)] = n;
    }
  }
};

const ByteTexts& byte_texts() {
  static const ByteTexts t;
  return t;
}

}  // namespace

void append_byte_array_json(std::string& out, std::span<const std::uint8_t> data) {
  const auto& t = byte_texts();
  const std::size_t start = out.size();
  // Four characters per byte plus the brackets is the worst case, so every four-byte copy stays
  // inside the buffer; [1,2,255] reserves 14 and keeps 9.
  out.resize(start + 2 + data.size() * 4);
  char* p = out.data() + start;
  *p++ = '[';
  for (const std::uint8_t b : data) {
    // Copy four bytes at once; only len[b] of them count.
    std::memcpy(p, &t.text[static_cast<std::size_t>(b) * 4], 4);
    p += t.len[b];
  }
  if (!data.empty()) --p;  // drop the last separator
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

Outcome Outcome::bytes(std::span<const std::uint8_t> data) {
  std::string text;
  append_byte_array_json(text, data);
  return Outcome(true, std::move(text));
}

std::string Outcome::settlement_json() const {
  if (ok_) return text_;
  // An error becomes a JSON string literal, with invalid UTF-8 replaced instead of throwing.
  return json(text_).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace updater
