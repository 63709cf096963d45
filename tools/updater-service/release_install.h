// Verifying a downloaded release and putting it in place of the launcher, with a backup.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "signing/minisign.h"

namespace updater::service {

struct InstallOutcome {
  bool installed = false;
  std::string message;  // a log line: what was done, or why nothing was
};

// Checks `signature_text` (a minisign signature file, or its Base64) over `release` against `key`. Only
// then writes the release beside the launcher, moves the launcher to "<launcher>.bak" and the release
// into its place; a failed step puts the old launcher back. Nothing is touched when the check fails.
InstallOutcome install_release(const std::filesystem::path& launcher, const signing::PublicKey& key, std::string_view release,
                               std::string_view signature_text);

// Puts "<launcher>.bak" back in the launcher's place.
void restore_backup(const std::filesystem::path& launcher);
// Deletes "<launcher>.bak"; failures are ignored.
void drop_backup(const std::filesystem::path& launcher);

}  // namespace updater::service
