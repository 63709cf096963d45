/*
 * Writes and reads the trusted comment that manifest signatures carry, and decides whether a
 * signed manifest may be used. check_manifest reads the signature text, compares key ids and runs
 * verify before it trusts the comment. Only then does it read the claims with
 * parse_manifest_comment, which takes the words out with comment_field and turns the expiry into
 * seconds with parse_utc_time. The first step that fails ends the check with a Portuguese refusal.
 */
#include "signing/manifest_signature.h"

#include <charconv>

#include "signing/release_comment.h"

namespace updater::signing {

namespace {

// The first word of a manifest comment; a release comment starts with timestamp: instead, so it is
// refused as a manifest one.
constexpr std::string_view kTag = "manifest";

// Returns -1 on any character other than a digit, which the range checks in parse_utc_time then
// refuse; at + n must lie within s.
int digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that a leap day falls at the end of a year: for 2027-03-01 the
  // era is 5, the year of era 27, the day of year 0 and the day of era 9861, and 5 * 146097 + 9861
  // - 719468 gives 20878.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string manifest_comment(std::string_view version, std::uint64_t serial, std::string_view expires) {
  std::string text(kTag);
  text.append(" version:").append(version);
  text.append(" serial:").append(std::to_string(serial));
  text.append(" expires:").append(expires);
  return text;
}

std::optional<std::int64_t> parse_utc_time(std::string_view s) {
  // Only the fixed 20-character form is read, with no fraction of a second and no zone but Z.
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z') return std::nullopt;
  const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February has 29 days only in leap years, so 2027-02-29 is refused and 2028-02-29 is read.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<ManifestClaims> parse_manifest_comment(std::string_view comment, std::string& error) {
  // The tag must be the whole first word, followed by a space, a tab or nothing, so a comment
  // starting "manifesto" is refused.
  if (comment.substr(0, kTag.size()) != kTag || (comment.size() > kTag.size() && comment[kTag.size()] != ' ' && comment[kTag.size()] != '\t')) {
    error = "a assinatura não é de um manifesto (comentário confiável: " + std::string(comment) + ")";
    return std::nullopt;
  }
  ManifestClaims claims;
  claims.version = comment_field(comment, "version");
  const std::string serial = comment_field(comment, "serial");
  claims.expires_text = comment_field(comment, "expires");
  if (claims.version.empty()) {
    error = "a assinatura não indica a versão do manifesto";
    return std::nullopt;
  }
  // from_chars must use the whole field, so "7x", "-1" and values beyond 64 bits are all refused.
  const auto [end, ec] = std::from_chars(serial.data(), serial.data() + serial.size(), claims.serial);
  if (serial.empty() || ec != std::errc() || end != serial.data() + serial.size()) {
    error = "a assinatura não indica um número de série válido";
    return std::nullopt;
  }
  const auto expires = parse_utc_time(claims.expires_text);
  if (!expires) {
    error = "a assinatura não indica uma validade no formato AAAA-MM-DDTHH:MM:SSZ";
    return std::nullopt;
  }
  claims.expires = *expires;
  return claims;
}

ManifestVerdict check_manifest(const PublicKey& key, std::string_view body, std::string_view signature_text,
                               std::string_view body_version, std::int64_t now) {
  ManifestVerdict verdict;
  std::string error;
  if (signature_text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    verdict.refusal = "o manifesto não veio assinado";
    return verdict;
  }
  const auto signature = parse_signature_or_base64(signature_text, error);
  if (!signature) {
    verdict.refusal = "a assinatura do manifesto não pôde ser lida (" + error + ")";
    return verdict;
  }
  if (signature->key_id != key.id) {
    verdict.refusal = "o manifesto foi assinado com outra chave (" + key_id_text(signature->key_id) + ", esperada " + key_id_text(key.id) + ")";
    return verdict;
  }
  if (const std::string why = verify(key, *signature, body); !why.empty()) {
    verdict.refusal = "a assinatura não confere com o conteúdo do manifesto (" + why + ")";
    return verdict;
  }
  // The comment is read only after verify has checked the global signature over it.
  const auto claims = parse_manifest_comment(signature->trusted_comment, error);
  if (!claims) {
    verdict.refusal = error;
    return verdict;
  }
  verdict.claims = *claims;
  if (claims->version != body_version) {
    verdict.refusal = "a assinatura é da versão " + claims->version + ", não da versão " + std::string(body_version) + " do manifesto";
  } else if (now >= claims->expires) {
    verdict.refusal = "o manifesto expirou em " + claims->expires_text + " (confira também a data e a hora do computador)";
  }
  return verdict;
}

}  // namespace updater::signing
