// Verifying a downloaded release and putting it in place of the launcher, with a backup. At every moment
// the launcher's path holds a whole program, the old one or the new one: the backup is a second name of
// the old file and the new one arrives by a single rename, so a sidecar stopped at any point (killed,
// power cut) leaves a launcher that starts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "signing/minisign.h"

namespace updater::service {

// "" when `signature_text` (a minisign signature file, or its Base64) is `key`'s signature over
// `release` and its trusted comment names `version` and `platform`; otherwise why the release is refused.
std::string check_release(const signing::PublicKey& key, std::string_view release, std::string_view signature_text,
                          std::string_view version, std::string_view platform);

std::filesystem::path staged_path(const std::filesystem::path& launcher);  // "<launcher>.download"
std::filesystem::path backup_path(const std::filesystem::path& launcher);  // "<launcher>.bak"

// Writes the release as "<launcher>.download", executable and flushed to the disk. "" or the error.
std::string stage_release(const std::filesystem::path& launcher, std::string_view release);
// Gives the running launcher's file the second name "<launcher>.bak" (a copy where links are refused).
std::string keep_backup(const std::filesystem::path& launcher);
// Renames the staged release over the launcher in one step.
std::string swap_in(const std::filesystem::path& launcher);

// Puts "<launcher>.bak" back in the launcher's place (one rename).
void restore_backup(const std::filesystem::path& launcher);
// Delete the backup, the staged release; failures are ignored.
void drop_backup(const std::filesystem::path& launcher);
void drop_staged(const std::filesystem::path& launcher);

}  // namespace updater::service
