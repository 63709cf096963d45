// Command arguments: their declared types and their extraction from a request, in table order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/outcome.h"
#include "bridge/request.h"
#include "platform/path_display.h"

namespace updater {

enum class ArgType {
  String,       // a JSON string
  U64,          // a non-negative whole number
  Bool,         // true or false
  Bytes,        // an array of whole numbers 0..255
  StringPairs,  // an array of [name, value] string pairs
  Strings,      // an array of strings
  Any,          // any JSON value
};

struct ArgSpec {
  const char* key;
  ArgType type;
};

using StringPairs = std::vector<std::pair<std::string, std::string>>;
using ArgValue =
    std::variant<std::string, std::uint64_t, bool, std::vector<std::uint8_t>, StringPairs, std::vector<std::string>, json>;

// Extracted arguments, indexed in table order. Accessors move values out where that saves a copy.
class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}
  const std::string& str(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  // A string argument naming a file: the page's UTF-8 text as a path (on Windows a narrow string would
  // be read in the ANSI code page and name another file).
  std::filesystem::path path(std::size_t i) const { return platform::path_from_utf8(str(i)); }
  std::uint64_t u64(std::size_t i) const { return std::get<std::uint64_t>(values_.at(i)); }
  bool boolean(std::size_t i) const { return std::get<bool>(values_.at(i)); }
  std::vector<std::uint8_t>& bytes(std::size_t i) { return std::get<std::vector<std::uint8_t>>(values_.at(i)); }
  const StringPairs& pairs(std::size_t i) const { return std::get<StringPairs>(values_.at(i)); }
  const std::vector<std::string>& strings(std::size_t i) const { return std::get<std::vector<std::string>>(values_.at(i)); }
  const json& any(std::size_t i) const { return std::get<json>(values_.at(i)); }

 private:
  std::vector<ArgValue> values_;
};

// Reads every argument in order; the first failing one gives the "invalid args" error text.
// On failure returns the error text in `error` and an empty Args.
Args extract_args(Request& request, const std::string& command, const std::vector<ArgSpec>& specs, std::string& error);

// "invalid type: {found}, expected {wanted}" style description of a value that does not fit.
std::string describe_found(const json& v);

}  // namespace updater
