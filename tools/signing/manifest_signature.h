// Game-files manifests are signed offline with a minisign key, like launcher releases. Besides the bytes,
// the signature's trusted comment (signed, so it cannot be changed without the key) names three things,
// in words that plain minisign's -t option can give as well:
//
//   manifest version:1.2.0 serial:7 expires:2027-03-01T00:00:00Z
//
//   version  the manifest's own `version`: a signature made for one version never passes for another.
//   serial   grows with every manifest signed: a launcher refuses one lower than the highest it has
//            accepted, so a server cannot hand back an older signed manifest (rollback).
//   expires  a launcher refuses the manifest after this time (UTC), so a server cannot keep players on
//            an old signed manifest for ever (freeze); the operator signs again before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signing/minisign.h"

namespace updater::signing {

struct ManifestClaims {
  std::string version;
  std::uint64_t serial = 0;
  std::int64_t expires = 0;  // seconds since 1970, UTC
  std::string expires_text;
};

std::string manifest_comment(std::string_view version, std::uint64_t serial, std::string_view expires);

// The claims of a trusted comment, or nothing with `error` set (why, in Portuguese).
std::optional<ManifestClaims> parse_manifest_comment(std::string_view comment, std::string& error);

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ" (UTC only, as the trusted comment carries it).
std::optional<std::int64_t> parse_utc_time(std::string_view text);

struct ManifestVerdict {
  std::string refusal;  // "" when the manifest may be used; otherwise why not, in Portuguese
  ManifestClaims claims;
};

// Checks `signature_text` (a .minisig file's text or its Base64) against `body`, the exact bytes
// received, and its claims against the manifest's own `version` and the time `now`. The serial is
// only read here; comparing it with what was seen before is the caller's.
ManifestVerdict check_manifest(const PublicKey& key, std::string_view body, std::string_view signature_text,
                               std::string_view body_version, std::int64_t now);

}  // namespace updater::signing
