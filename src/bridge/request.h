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

// Bounds of what the reader accepts (docs/bridge.md). A file piece of 1 MiB takes at most 4 MiB of
// text; the size bound leaves room for several times that. Nothing the UI sends nests deeper than a
// handful of levels; the depth bound keeps every later copy, comparison and dump of a value (all
// recursive in the JSON library) far from the end of a thread's stack.
inline constexpr std::size_t kMaxRequestBytes = 32u * 1024 * 1024;
inline constexpr std::size_t kMaxRequestDepth = 128;  // the request object itself is level 1

class Request {
 public:
  // Nothing when the text is not a JSON object within the bounds above; `error`, when given, then
  // holds why ("invalid request: ...").
  static std::optional<Request> parse(std::string_view text, std::string* error = nullptr);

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

// The members that say where a call is answered, read from text that may not parse as a whole (too
// large, too deep, a syntax error further on): the top-level "callback", "error" and invoke-key
// members, each present only when its value is well formed (an unsigned 32-bit integer, a string
// without escapes). A repeated member counts by its last occurrence, as in the JSON reader.
struct RequestIds {
  std::optional<std::uint32_t> callback;
  std::optional<std::uint32_t> error;
  std::optional<std::string> invoke_key;
};
RequestIds scan_request_ids(std::string_view text, std::string_view invoke_key_member);

}  // namespace updater
