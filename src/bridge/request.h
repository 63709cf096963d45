// A request object read from the page's message text. Top-level arrays of small unsigned integers are
// read straight into byte buffers instead of JSON values: file content arrives this way in pieces of up
// to 1 MiB, and a JSON value per byte would cost several times the text itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/outcome.h"

namespace updater {

class Request {
 public:
  // Nothing when the text is not a JSON object.
  static std::optional<Request> parse(std::string_view text);

  bool has(const std::string& key) const;
  // The member as a JSON value (a byte array is turned back into a JSON array); null when absent.
  json member(const std::string& key) const;
  // A member that was read as a byte array, moved out; nothing when it was read otherwise or is absent.
  std::optional<std::vector<std::uint8_t>> take_bytes(const std::string& key);
  // Member as a string, when it is one.
  std::optional<std::string> string_member(const std::string& key) const;

 private:
  json members_ = json::object();
  std::unordered_map<std::string, std::vector<std::uint8_t>> bytes_;
  friend class RequestReader;
};

}  // namespace updater
