// The launcher release that the sidecar last refused or failed to put in place, kept in
// ".appconfig/refused_update.json" of the project folder. After a refusal the sidecar starts the old
// launcher again, whose home screen checks for updates once more; without this record it would be offered
// the same release and hand over again, for ever. The update check therefore does not offer that version
// again until the service announces another one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

struct RefusedUpdate {
  std::string version;  // as the release record announced it
  std::string reason;   // the sidecar's log line that explains the refusal
};

std::filesystem::path refused_update_path(const std::filesystem::path& project_dir);

// Replaces the record (written beside it first, then renamed into place). Returns the system error text,
// or "" once it is written.
std::string record_refused_update(const std::filesystem::path& project_dir, const RefusedUpdate& refused);

// The record, or nothing when there is none or it cannot be read as one.
std::optional<RefusedUpdate> read_refused_update(const std::filesystem::path& project_dir);

// Removes the record; failures are ignored.
void clear_refused_update(const std::filesystem::path& project_dir);

}  // namespace updater
