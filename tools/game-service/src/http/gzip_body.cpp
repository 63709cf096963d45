/*
 * Compresses a whole body in a single deflate call into gzip framing. Also reads an
 * Accept-Encoding value item by item to decide whether the client takes gzip, applying q values
 * and the "*" wildcard.
 */
#include "http/gzip_body.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace game_service {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The q value of one coding's parameters ("q=0.5"); 1 when none is given.
double quality(std::string_view params) {
  // Parameters are split on ';' and lowercased; the first "q=" found decides. A q that does not
  // parse counts as 0, so that coding is treated as refused.
  while (!params.empty()) {
    const auto semi = params.find(';');
    const std::string param = lower(trimmed(params.substr(0, semi)));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (param.rfind("q=", 0) == 0) {
      try {
        // stod reads a leading number, so "q=0.5x" yields 0.5.
        return std::stod(param.substr(2));
      } catch (const std::exception&) {
        return 0;
      }
    }
  }
  return 1;
}

}  // namespace

std::string gzip_bytes(std::string_view bytes) {
  z_stream z{};
  // 15 window bits, plus 16 for the gzip header and trailer.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound is the largest output this input can produce, so one Z_FINISH call has room to
  // finish the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // The result is checked only after deflateEnd, so the stream's memory is released on failure
  // too.
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

bool accepts_gzip(std::string_view accept_encoding) {
  std::string_view rest = accept_encoding;
  bool star = false;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view item = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto semi = item.find(';');
    const std::string coding = lower(trimmed(item.substr(0, semi)));
    const double q = semi == std::string_view::npos ? 1 : quality(item.substr(semi + 1));
    // Returns at the first gzip or x-gzip item, so an explicit entry overrides the wildcard.
    // "gzip;q=0, *" refuses gzip, and any later gzip items are never read.
    if (coding == "gzip" || coding == "x-gzip") return q > 0;
    // The wildcard counts only when gzip is never named, and the last "*" seen decides. "br,
    // *;q=0.5" gives true.
    if (coding == "*") star = q > 0;
  }
  return star;
}

}  // namespace game_service
