/*
 * Turns a parsed request's members into typed command arguments. extract_args walks a command's
 * specs in order, checks that each key is present and reads it with read_arg. read_arg converts
 * the value according to its ArgType and builds the "invalid type" and "invalid value" reasons
 * from describe_found. The first failure ends the walk and becomes the whole error text.
 */
#include "bridge/args.h"

#include <optional>

namespace updater {

std::string describe_found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // Strings are shown quoted, and invalid UTF-8 is replaced instead of making dump throw.
    case json::value_t::string: return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    // Any other kind, such as a binary value, is described only as "value".
    default: return "value";
  }
}

namespace {

std::string invalid_type(const json& v, const char* wanted) {
  return "invalid type: " + describe_found(v) + ", expected " + wanted;
}

// A whole number that fits `max`, or the reader's description of why not.
std::optional<std::uint64_t> read_unsigned(const json& v, std::uint64_t max, const char* wanted, std::string& why) {
  // The JSON reader stores non-negative integers as unsigned, so the signed branch below sees only
  // negatives: -1 read as u8 gives "invalid value: integer `-1`, expected u8", while 3.0 falls
  // through to "invalid type: floating point `3.0`".
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    // For a byte, max is 255, so 256 fails as an out-of-range value, not a wrong type.
    if (n <= max) return n;
    why = "invalid value: integer `" + v.dump() + "`, expected " + wanted;
    return std::nullopt;
  }
  if (v.is_number_integer()) {  // negative
    why = "invalid value: integer `" + v.dump() + "`, expected " + wanted;
    return std::nullopt;
  }
  why = invalid_type(v, wanted);
  return std::nullopt;
}

std::optional<ArgValue> read_arg(Request& request, const ArgSpec& spec, std::string& why) {
  if (spec.type == ArgType::Bytes) {
    // Bytes that take_bytes yields are used as they are, and the array checks below are skipped
    // for them.
    if (auto fast = request.take_bytes(spec.key)) return ArgValue(std::move(*fast));
  }
  const json v = request.member(spec.key);
  switch (spec.type) {
    case ArgType::String:
      if (v.is_string()) return ArgValue(v.get<std::string>());
      why = invalid_type(v, "a string");
      return std::nullopt;
    case ArgType::U64:
      if (auto n = read_unsigned(v, UINT64_MAX, "u64", why)) return ArgValue(*n);
      return std::nullopt;
    case ArgType::Bool:
      if (v.is_boolean()) return ArgValue(v.get<bool>());
      why = invalid_type(v, "a boolean");
      return std::nullopt;
    case ArgType::Bytes: {
      if (!v.is_array()) {
        why = invalid_type(v, "a sequence");
        return std::nullopt;
      }
      std::vector<std::uint8_t> out;
      out.reserve(v.size());
      for (const auto& e : v) {
        // The first bad element fails the whole argument, with its reason already in `why`.
        auto n = read_unsigned(e, 255, "u8", why);
        if (!n) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(*n));
      }
      return ArgValue(std::move(out));
    }
    case ArgType::StringPairs: {
      if (!v.is_array()) {
        why = invalid_type(v, "a sequence");
        return std::nullopt;
      }
      StringPairs out;
      for (const auto& e : v) {
        // Each element must be an array of exactly two strings: ["a", 1] fails with "invalid type:
        // integer `1`, expected a string", and ["a"] fails with "invalid length 1".
        if (!e.is_array()) {
          why = invalid_type(e, "a tuple of size 2");
          return std::nullopt;
        }
        if (e.size() != 2) {
          why = "invalid length " + std::to_string(e.size()) + ", expected a tuple of size 2";
          return std::nullopt;
        }
        for (const auto& s : e) {
          if (!s.is_string()) {
            why = invalid_type(s, "a string");
            return std::nullopt;
          }
        }
        out.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
      }
      return ArgValue(std::move(out));
    }
    case ArgType::Strings: {
      if (!v.is_array()) {
        why = invalid_type(v, "a sequence");
        return std::nullopt;
      }
      std::vector<std::string> out;
      out.reserve(v.size());
      for (const auto& e : v) {
        if (!e.is_string()) {
          why = invalid_type(e, "a string");
          return std::nullopt;
        }
        out.push_back(e.get<std::string>());
      }
      return ArgValue(std::move(out));
    }
    case ArgType::Any:
      // Any takes whatever member returned, with no check.
      return ArgValue(v);
  }
  // Reached only when spec.type holds a value outside the enumerators.
  why = "unsupported argument type";
  return std::nullopt;
}

}  // namespace

Args extract_args(Request& request, const std::string& command, const std::vector<ArgSpec>& specs, std::string& error) {
  std::vector<ArgValue> values;
  values.reserve(specs.size());
  for (const auto& spec : specs) {
    const std::string prefix = std::string("invalid args `") + spec.key + "` for command `" + command + "`: ";
    // Presence is checked before type. A missing key gives, for example, "invalid args `path` for
    // command `open`: command open missing required key path".
    if (!request.has(spec.key)) {
      error = prefix + "command " + command + " missing required key " + spec.key;
      // On failure the Args is empty, so callers must look at `error`, since any accessor's at()
      // would throw.
      return Args({});
    }
    std::string why;
    auto value = read_arg(request, spec, why);
    if (!value) {
      error = prefix + why;
      return Args({});
    }
    values.push_back(std::move(*value));
  }
  return Args(std::move(values));
}

}  // namespace updater
