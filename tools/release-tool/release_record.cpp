/*
 * Turns a release's fields and its minisign signature text into the JSON record the launcher
 * update endpoint serves, and checks such a record against a release file and public key.
 * record_text stores the whole signature file Base64-encoded under fixed field names, in insertion
 * order. check_record first reads the record through the launcher's own update_check reader. It
 * then decodes that field, verifies it against the file and key, and compares the trusted
 * comment's version and platform with the record and the expected platform. Problems come back as
 * text, with an empty string meaning success.
 */
#include "release_record.h"

#include <chrono>
#include <cstdio>

#include <sodium.h>

#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/update_check.h"
#include "signing/release_comment.h"

namespace updater::release {

bool is_known_platform(std::string_view platform) {
  return platform == "linux-x86_64" || platform == "windows-x86_64";
}

std::string record_text(const RecordFields& f) {
  const std::string& sig = f.signature_file_text;
  // The encoded length libsodium reports includes a terminating NUL. For a 300-byte signature file
  // that is 4 * 100 = 400 characters plus 1, so the buffer is 401 bytes and the resize below
  // leaves 400.
  std::string b64(sodium_base64_encoded_len(sig.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);  // the terminating NUL
  nlohmann::ordered_json record;
  record["version"] = f.version;
  record["notes"] = f.notes;
  record["pub_date"] = f.pub_date;
  record["url"] = f.url;
  record["signature"] = b64;
  return record.dump(2) + "\n";
}

std::string check_record(std::string_view record_text, std::string_view release, const signing::PublicKey& key, std::string_view platform) {
  // First as the launcher reads it: any record it would refuse is refused here too.
  const auto answer = update_check::read_release_record(record_text, "0.0.0");
  if (answer.kind == update_check::Answer::Kind::Failed) return "the launcher would refuse this record: " + answer.error;
  const auto record = nlohmann::json::parse(record_text, nullptr, false);
  if (record.contains("platforms")) return "the record has `platforms`; publish one record per platform instead";
  const std::string version = record["version"].get<std::string>();

  const std::string b64 = record["signature"].get<std::string>();
  // Decoded text is never longer than its Base64, so b64.size() bytes are enough. Requiring `end`
  // to reach the last character refuses trailing junk; nothing is ignored, since the ignore set is
  // null.
  std::vector<unsigned char> raw(b64.size());
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(raw.data(), raw.size(), b64.data(), b64.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != b64.data() + b64.size()) {
    return "`signature` is not Base64";
  }
  std::string error;
  const auto signature = signing::parse_signature(std::string_view(reinterpret_cast<const char*>(raw.data()), len), error);
  if (!signature) return "`signature` does not hold a signature file";
  // The key id is compared before the signature is verified, so a record signed with another key
  // gets a message naming that key's id instead of a bare mismatch.
  if (signature->key_id != key.id) return "the signature was made with another key (" + signing::key_id_text(signature->key_id) + ")";
  if (!signing::verify(key, *signature, release).empty()) return "the signature does not match the file";
  const std::string signed_version = signing::comment_field(signature->trusted_comment, "version");
  // Both fields come from the trusted comment that publish's release_comment wrote. A record
  // announcing one version with a signature made for another is refused even when the bytes match.
  if (signed_version != version) return "the record says version " + version + " but the signature vouches for '" + signed_version + "'";
  const std::string signed_platform = signing::comment_field(signature->trusted_comment, "platform");
  if (signed_platform != platform) return "the signature is for platform '" + signed_platform + "', not " + std::string(platform);
  return "";
}

std::string now_rfc3339() {
  // Calendar arithmetic of <chrono>, the same on every system (no gmtime_r on Windows).
  using namespace std::chrono;
  // Fractions of a second are dropped first, so the seconds printed below never round up to 60.
  // The time of day is what remains after the whole days are taken off.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

}  // namespace updater::release
