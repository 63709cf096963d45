#include "core/refused_update.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/os_error.h"

namespace updater {

namespace fs = std::filesystem;

fs::path refused_update_path(const fs::path& project_dir) {
  return project_dir / ".appconfig" / "refused_update.json";
}

std::string record_refused_update(const fs::path& project_dir, const RefusedUpdate& refused) {
  const fs::path target = refused_update_path(project_dir);
  const fs::path partial = target.string() + ".partial";
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return platform::os_error_text(ec);
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    // The reason may quote bytes from a download; they must not make the record unwritable.
    out << nlohmann::json{{"version", refused.version}, {"reason", refused.reason}}.dump(
        2, ' ', false, nlohmann::json::error_handler_t::replace);
    out.close();
    if (!out) {
      fs::remove(partial, ec);
      return platform::os_error_text(EIO);
    }
  }
  fs::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return platform::os_error_text(ec);
  }
  return "";
}

std::optional<RefusedUpdate> read_refused_update(const fs::path& project_dir) {
  std::ifstream in(refused_update_path(project_dir), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  const auto record = nlohmann::json::parse(text.str(), nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto version = record.find("version");
  if (version == record.end() || !version->is_string() || version->get_ref<const std::string&>().empty()) return std::nullopt;
  const auto reason = record.find("reason");
  return RefusedUpdate{version->get<std::string>(), reason != record.end() && reason->is_string() ? reason->get<std::string>() : ""};
}

void clear_refused_update(const fs::path& project_dir) {
  std::error_code ignored;
  fs::remove(refused_update_path(project_dir), ignored);
}

}  // namespace updater
