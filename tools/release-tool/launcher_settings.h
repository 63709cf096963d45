#pragma once
// The settings a launcher program carries, read before it is signed for players: a launcher without the
// operator's update key refuses every later update once it has replaced itself, and one with another API
// base talks to another service. A Linux program is asked (`--version --verbose`); a Windows program is
// read without running it, from the values its version resource carries beside its version
// (packaging/windows/updater.rc.in).
#include <filesystem>
#include <string>
#include <string_view>

namespace updater::release {

struct LauncherSettings {
  bool read = false;        // false: `problem` says why nothing could be read
  std::string source;       // how they were read ("--version --verbose", "version resource")
  std::string problem;
  std::string api_base;
  std::string update_public_key;  // the build setting's text; empty when the launcher has none
  bool from_environment = false;  // a development build, which takes its settings from the environment
};

LauncherSettings launcher_settings(const std::filesystem::path& file, std::string_view data);

// The report of `updater --version --verbose` ("name: value" lines after the version line; "(none)" for
// an empty value) as settings.
LauncherSettings parse_settings_report(std::string_view report);

}  // namespace updater::release
