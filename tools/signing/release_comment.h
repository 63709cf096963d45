// What a release signature vouches for besides the bytes: its trusted comment (signed, so it cannot be
// changed without the key) names the release's version and platform, in minisign's own style of
// "key:value" words separated by tabs (spaces are read too, for comments typed by hand):
//
//   timestamp:1765792800	file:updater	version:0.7.0	platform:linux-x86_64
//
// The sidecar installs a release only under the version and for the platform named there, so a file
// signed once cannot be announced later as another version (no rollback) or for another system.
#pragma once

#include <string>
#include <string_view>

namespace updater::signing {

std::string release_comment(long long timestamp, std::string_view file_name, std::string_view version, std::string_view platform);

// The value of `key` in a trusted comment, or "" when it is not there.
std::string comment_field(std::string_view comment, std::string_view key);

}  // namespace updater::signing
