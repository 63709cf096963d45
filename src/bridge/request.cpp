#include "bridge/request.h"

#include "bridge/protocol.h"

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
    if (!flush_bytes() || !enter()) return false;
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
    if (!flush_bytes() || !enter()) return false;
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
    // The reader's own words, without its internal error number.
    std::string text = ex.what();
    if (const auto end = text.find("] "); !text.empty() && text.front() == '[' && end != std::string::npos) text.erase(0, end + 2);
    error_ = std::move(text);
    return dom_.parse_error(pos, tok, ex);
  }

  json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // One level deeper; refused past the bound, which stops the reading there.
  bool enter() {
    if (++depth_ <= static_cast<int>(kMaxRequestDepth)) return true;
    error_ = "nested deeper than " + std::to_string(kMaxRequestDepth) + " levels";
    return false;
  }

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
  std::string error_;
};

namespace {

bool is_ws(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_scalar_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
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
      // A member's value starts at level 2; one past the bound is left to the reader above to refuse.
      std::size_t depth = 0;
      while (p_ != end_) {
        const char c = *p_;
        if (c == '"') {
          if (!skip_string()) return false;
          continue;
        }
        ++p_;
        if (c == '[' || c == '{') {
          if (++depth + 1 > kMaxRequestDepth) return false;
        } else if (c == ']' || c == '}') {
          if (--depth == 0) break;
        }
      }
      if (depth != 0) return false;
    } else {
      // A number or a literal: only the characters they can hold. The library stops at a NUL byte as
      // if the text ended there, so an extent reaching past one would accept what it refuses as a whole.
      while (p_ != end_ && is_scalar_char(*p_)) ++p_;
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

std::optional<Request> Request::parse(std::string_view text, std::string* error) {
  const auto refuse = [&](const std::string& why) -> std::optional<Request> {
    if (error != nullptr) *error = "invalid request: " + why;
    return std::nullopt;
  };
  if (text.size() > kMaxRequestBytes) {
    return refuse(std::to_string(text.size()) + " bytes, more than the limit of " + std::to_string(kMaxRequestBytes));
  }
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
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
  if (!ok) return refuse(reader.error().empty() ? "not a JSON object" : reader.error());
  if (!reader.root().is_object()) return refuse("not a JSON object");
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

namespace {

// Walks text that need not be valid JSON: strings are skipped whole (escapes included), brackets
// counted, and only the members of the outermost object are looked at. It never builds a value and
// never recurses, whatever the text.
class IdScanner {
 public:
  IdScanner(std::string_view text, std::string_view key_member) : p_(text.data()), end_(text.data() + text.size()), key_member_(key_member) {}

  RequestIds scan() {
    RequestIds ids;
    if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
    skip_ws();
    if (p_ == end_ || *p_ != '{') return ids;
    ++p_;
    std::size_t depth = 1;
    bool expect_key = true;
    while (p_ != end_) {
      const char c = *p_;
      if (c == '"') {
        std::string_view token;
        if (!read_string(token)) break;
        if (depth == 1 && expect_key) {
          expect_key = false;
          skip_ws();
          if (p_ == end_ || *p_ != ':') continue;
          ++p_;
          skip_ws();
          if (token == protocol::kCallback) {
            ids.callback = read_id();
          } else if (token == protocol::kError) {
            ids.error = read_id();
          } else if (token == key_member_) {
            ids.invoke_key = read_plain_string();
          }
        }
        continue;
      }
      ++p_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) break;
      } else if (c == ',' && depth == 1) {
        expect_key = true;
      }
    }
    return ids;
  }

 private:
  void skip_ws() {
    while (p_ != end_ && is_ws(*p_)) ++p_;
  }

  // The raw text between the quotes; false when the string never ends.
  bool read_string(std::string_view& token) {
    const char* start = ++p_;
    while (p_ != end_) {
      const char c = *p_++;
      if (c == '"') {
        token = std::string_view(start, static_cast<std::size_t>(p_ - 1 - start));
        return true;
      }
      if (c == '\\') {
        if (p_ == end_) return false;
        ++p_;
      }
    }
    return false;
  }

  // A whole number as JSON writes it, ending where a value ends, that fits 32 bits.
  std::optional<std::uint32_t> read_id() {
    const char* q = p_;
    std::uint64_t v = 0;
    while (q != end_ && is_digit(*q) && q - p_ <= 10) v = v * 10 + static_cast<std::uint64_t>(*q++ - '0');
    const std::size_t digits = static_cast<std::size_t>(q - p_);
    if (digits == 0 || digits > 10 || (digits > 1 && *p_ == '0') || v > UINT32_MAX) return std::nullopt;
    if (q != end_ && *q != ',' && *q != '}' && !is_ws(*q)) return std::nullopt;
    p_ = q;
    return static_cast<std::uint32_t>(v);
  }

  std::optional<std::string> read_plain_string() {
    if (p_ == end_ || *p_ != '"') return std::nullopt;
    std::string_view token;
    if (!read_string(token) || token.find('\\') != std::string_view::npos) return std::nullopt;
    return std::string(token);
  }

  const char* p_;
  const char* end_;
  std::string_view key_member_;
};

}  // namespace

RequestIds scan_request_ids(std::string_view text, std::string_view invoke_key_member) {
  return IdScanner(text, invoke_key_member).scan();
}

}  // namespace updater
