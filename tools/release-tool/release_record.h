// The release record that the launcher update endpoint serves for one platform, and the check that a
// record, the release file and its signature agree. The record is what the launcher's update check reads:
//
//   {"version": "0.7.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "url": "https://.../releases/updater.exe", "signature": Base64 of the whole .sig file}
#pragma once

#include <string>
#include <string_view>

#include "signing/minisign.h"

namespace updater::release {

// The platforms a release is built for.
bool is_known_platform(std::string_view platform);  // "linux-x86_64", "windows-x86_64"

struct RecordFields {
  std::string version, notes, pub_date, url;
  std::string signature_file_text;  // the .sig file as updater-release sign writes it
};
std::string record_text(const RecordFields& fields);  // indented JSON with a final line feed

// "" when `record` is a release record the update check accepts, its signature is `key`'s over
// `release`, and the signature's trusted comment names the record's version and `platform`; otherwise
// what disagrees.
std::string check_record(std::string_view record, std::string_view release, const signing::PublicKey& key, std::string_view platform);

// The current time as RFC 3339 in UTC, to the second.
std::string now_rfc3339();

}  // namespace updater::release
