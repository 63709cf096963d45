/*
 * Keeps a JSON record of a launcher update that was refused, holding its version and reason, under
 * the project's ".appconfig". Writing creates the folder and replaces the file whole. Reading
 * treats anything unusable as no record, and clearing ignores failures.
 */
#include "core/refused_update.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "platform/os_error.h"

namespace updater {

namespace fs = std::filesystem;

fs::path refused_update_path(const fs::path& project_dir) {
  return project_dir / ".appconfig" / "refused_update.json";
}

std::string record_refused_update(const fs::path& project_dir, const RefusedUpdate& refused) {
  const fs::path target = refused_update_path(project_dir);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return platform::os_error_text(ec);
  // The reason may quote bytes from a download; they must not make the record unwritable.
  const std::string text = nlohmann::json{{"version", refused.version}, {"reason", refused.reason}}.dump(
      2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string error;
  // An empty string means success; otherwise the text describes the failure.
  return platform::replace_file(target, text, error) ? "" : error;
}

std::optional<RefusedUpdate> read_refused_update(const fs::path& project_dir) {
  std::string text, error;
  // A missing or unreadable file counts as no record.
  if (!platform::read_whole(refused_update_path(project_dir), text, error)) return std::nullopt;
  // Parsing without exceptions turns malformed text into a non-object value, which is then
  // rejected.
  const auto record = nlohmann::json::parse(text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto version = record.find("version");
  // A record without a non-empty string version is ignored entirely.
  if (version == record.end() || !version->is_string() || version->get_ref<const std::string&>().empty()) return std::nullopt;
  const auto reason = record.find("reason");
  // A missing or non-string reason becomes an empty reason rather than rejecting the record.
  return RefusedUpdate{version->get<std::string>(), reason != record.end() && reason->is_string() ? reason->get<std::string>() : ""};
}

void clear_refused_update(const fs::path& project_dir) {
  std::error_code ignored;
  fs::remove(refused_update_path(project_dir), ignored);
}

}  // namespace updater
