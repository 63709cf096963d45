#include "bridge/request.h"

namespace updater {

// SAX reader: builds the JSON value of every member as the library's own DOM reader does, except that
// a member whose value is an array starts out as a byte buffer and only turns into a JSON array when
// an element is not an integer 0..255.
class RequestReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit RequestReader(Request& out) : out_(out), dom_(root_, false) {}

  bool null() { return flush_bytes() && dom_.null(); }
  bool boolean(bool v) { return flush_bytes() && dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return flush_bytes() && dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) {
    if (in_bytes_ && v <= 255) {
      bytes_.push_back(static_cast<std::uint8_t>(v));
      return true;
    }
    return flush_bytes() && dom_.number_unsigned(v);
  }
  bool number_float(number_float_t v, const string_t& s) { return flush_bytes() && dom_.number_float(v, s); }
  bool string(string_t& v) { return flush_bytes() && dom_.string(v); }
  bool binary(binary_t& v) { return flush_bytes() && dom_.binary(v); }

  bool start_object(std::size_t n) {
    if (!flush_bytes()) return false;
    ++depth_;
    return dom_.start_object(n);
  }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool key(string_t& k) {
    if (depth_ == 1) {
      key_ = k;
      out_.bytes_.erase(k);  // a repeated key: the last value wins, as in the DOM reader
    }
    return dom_.key(k);
  }
  bool start_array(std::size_t n) {
    if (!flush_bytes()) return false;
    ++depth_;
    if (depth_ == 2) {
      in_bytes_ = true;
      bytes_.clear();
      return true;
    }
    return dom_.start_array(n);
  }
  bool end_array() {
    --depth_;
    if (in_bytes_) {
      in_bytes_ = false;
      out_.bytes_[key_] = std::move(bytes_);
      bytes_ = {};
      return dom_.null();  // placeholder in the DOM; the bytes live beside it
    }
    return dom_.end_array();
  }

  bool parse_error(std::size_t pos, const std::string& tok, const nlohmann::detail::exception& ex) {
    return dom_.parse_error(pos, tok, ex);
  }

  json& root() { return root_; }

 private:
  // Leaves byte mode: the collected bytes become the first elements of a generic JSON array.
  bool flush_bytes() {
    if (!in_bytes_) return true;
    in_bytes_ = false;
    if (!dom_.start_array(static_cast<std::size_t>(-1))) return false;
    for (const std::uint8_t b : bytes_) {
      if (!dom_.number_unsigned(b)) return false;
    }
    bytes_.clear();
    return true;
  }

  Request& out_;
  json root_;
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  int depth_ = 0;
  bool in_bytes_ = false;
  std::vector<std::uint8_t> bytes_;
  std::string key_;
};

std::optional<Request> Request::parse(std::string_view text) {
  Request req;
  RequestReader reader(req);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || !reader.root().is_object()) return std::nullopt;
  req.members_ = std::move(reader.root());
  return req;
}

bool Request::has(const std::string& key) const {
  return members_.contains(key);
}

json Request::member(const std::string& key) const {
  if (const auto it = bytes_.find(key); it != bytes_.end()) {
    json arr = json::array();
    for (const std::uint8_t b : it->second) arr.push_back(b);
    return arr;
  }
  const auto it = members_.find(key);
  return it == members_.end() ? json() : *it;
}

std::optional<std::vector<std::uint8_t>> Request::take_bytes(const std::string& key) {
  const auto it = bytes_.find(key);
  if (it == bytes_.end()) return std::nullopt;
  auto out = std::move(it->second);
  bytes_.erase(it);
  return out;
}

std::optional<std::string> Request::string_member(const std::string& key) const {
  const auto it = members_.find(key);
  if (it == members_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace updater
