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

namespace {

bool is_ws(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The common shape of a request, read without a JSON value per byte: a top-level object whose arrays of
// whole numbers 0..255 go straight into byte buffers and whose other values are handed to the JSON
// library one by one. Anything else (a byte-order mark, another kind of array, a syntax error) makes it
// give up, and the message goes to the SAX reader above, so the fast path never accepts what the
// library would refuse.
class FastRequestReader {
 public:
  explicit FastRequestReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool read(json& members, std::unordered_map<std::string, std::vector<std::uint8_t>>& bytes) {
    skip_ws();
    if (!take('{')) return false;
    skip_ws();
    if (take('}')) return at_end();
    for (;;) {
      std::string key;
      if (!read_key(key)) return false;
      skip_ws();
      if (!take(':')) return false;
      skip_ws();
      if (p_ == end_) return false;
      std::vector<std::uint8_t> buffer;
      if (*p_ == '[' && read_byte_array(buffer)) {
        bytes[key] = std::move(buffer);
        members[key] = nullptr;  // placeholder in the DOM; the bytes live beside it
      } else {
        json value;
        if (!read_value(value)) return false;
        bytes.erase(key);  // a repeated key: the last value wins, as in the DOM reader
        members[key] = std::move(value);
      }
      skip_ws();
      if (take(',')) {
        skip_ws();
        continue;
      }
      if (take('}')) return at_end();
      return false;
    }
  }

 private:
  void skip_ws() {
    while (p_ != end_ && is_ws(*p_)) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool at_end() {
    skip_ws();
    return p_ == end_;
  }

  // A key of plain printable ASCII is taken as it stands; any other is read by the library.
  bool read_key(std::string& key) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = p_ + 1;
    const char* q = start;
    while (q != end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20 && static_cast<unsigned char>(*q) < 0x80) ++q;
    if (q != end_ && *q == '"') {
      key.assign(start, q);
      p_ = q + 1;
      return true;
    }
    json value;
    if (!read_value(value) || !value.is_string()) return false;
    key = value.get<std::string>();
    return true;
  }

  // [ n, n, ... ] with every n a whole number 0..255 written as JSON allows (no leading zeros, no
  // fraction or exponent). False, with nothing consumed, for any other text.
  bool read_byte_array(std::vector<std::uint8_t>& out) {
    const char* q = p_ + 1;
    out.reserve(static_cast<std::size_t>(end_ - q) / 2 + 1);
    while (q != end_ && is_ws(*q)) ++q;
    if (q != end_ && *q == ']') {
      p_ = q + 1;
      return true;
    }
    for (;;) {
      if (q == end_ || !is_digit(*q)) return false;
      unsigned v = static_cast<unsigned>(*q++ - '0');
      if (v != 0) {
        if (q != end_ && is_digit(*q)) {
          v = v * 10 + static_cast<unsigned>(*q++ - '0');
          if (q != end_ && is_digit(*q)) {
            v = v * 10 + static_cast<unsigned>(*q++ - '0');
            if (v > 255) return false;
          }
        }
      }
      if (q == end_ || is_digit(*q) || *q == '.' || *q == 'e' || *q == 'E') return false;
      out.push_back(static_cast<std::uint8_t>(v));
      if (*q == ',') {
        ++q;
      } else {
        while (q != end_ && is_ws(*q)) ++q;
        if (q != end_ && *q == ']') {
          p_ = q + 1;
          return true;
        }
        if (q == end_ || *q != ',') return false;
        ++q;
      }
      while (q != end_ && is_ws(*q)) ++q;
    }
  }

  // One JSON value of any kind: its extent is found here, its reading left to the library.
  bool read_value(json& value) {
    const char* start = p_;
    if (p_ == end_) return false;
    if (*p_ == '"') {
      if (!skip_string()) return false;
    } else if (*p_ == '[' || *p_ == '{') {
      int depth = 0;
      while (p_ != end_) {
        const char c = *p_;
        if (c == '"') {
          if (!skip_string()) return false;
          continue;
        }
        ++p_;
        if (c == '[' || c == '{') {
          ++depth;
        } else if (c == ']' || c == '}') {
          if (--depth == 0) break;
        }
      }
      if (depth != 0) return false;
    } else {
      while (p_ != end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && !is_ws(*p_)) ++p_;
    }
    value = json::parse(start, p_, nullptr, false);
    return !value.is_discarded();
  }

  bool skip_string() {
    ++p_;  // the opening quote
    while (p_ != end_) {
      const char c = *p_++;
      if (c == '"') return true;
      if (c == '\\') {
        if (p_ == end_) return false;
        ++p_;
      }
    }
    return false;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<Request> Request::parse(std::string_view text) {
  {
    Request fast;
    json members = json::object();
    if (FastRequestReader(text).read(members, fast.bytes_)) {
      fast.members_ = std::move(members);
      return fast;
    }
  }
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
