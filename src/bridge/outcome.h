// What a command hands back to the bridge: a JSON result text or one error text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace updater {

using json = nlohmann::ordered_json;

class Outcome {
 public:
  static Outcome null() { return Outcome(true, "null"); }
  static Outcome value(const json& v) { return Outcome(true, v.dump(-1, ' ', false, json::error_handler_t::replace)); }
  // Raw JSON text already serialised by the caller (for example a byte array).
  static Outcome raw_json(std::string text) { return Outcome(true, std::move(text)); }
  static Outcome bytes(std::span<const std::uint8_t> data);
  static Outcome error(std::string text) { return Outcome(false, std::move(text)); }

  bool ok() const { return ok_; }
  // JSON text of the result when ok(), else the error text (not JSON-quoted).
  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }
  // The value handed to the page: the result as is, or the error text as a JSON string.
  std::string settlement_json() const;

 private:
  Outcome(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}
  bool ok_;
  std::string text_;
};

// Appends the JSON array form of `data` ("[1,2,255]") to `out` without building a JSON value.
void append_byte_array_json(std::string& out, std::span<const std::uint8_t> data);

}  // namespace updater
