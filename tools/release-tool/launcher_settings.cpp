/*
 * Reads three launcher settings out of a release program: the API base, the update public key and
 * whether settings came from the environment. A Windows program is read through its version
 * resource with pe_version_string; on non-Windows builds an ELF program is run with --version
 * --verbose and its report parsed by parse_settings_report. LauncherSettings.read is set only when
 * all three values were found.
 */
#include "launcher_settings.h"

#include <chrono>
#include <map>

#include "binary_version.h"
#include "launcher_process.h"

namespace updater::release {

LauncherSettings parse_settings_report(std::string_view report) {
  std::map<std::string, std::string, std::less<>> values;
  // Parsing starts at the first newline so the version line is never taken as a setting; at holds
  // the newline before each line.
  std::size_t at = report.find('\n');  // after the version line
  // Stops at the end or when the last newline is the final character, so a trailing newline adds
  // no empty line.
  while (at != std::string_view::npos && at + 1 < report.size()) {
    const std::size_t end = report.find('\n', at + 1);
    const std::string_view line = report.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
    if (const auto colon = line.find(": "); colon != std::string_view::npos) {
      const std::string_view value = line.substr(colon + 2);
      // Lines without ": " are ignored, "(none)" stands for an empty value ("api base: (none)"
      // gives api_base ""), and when a name repeats emplace keeps the first.
      values.emplace(line.substr(0, colon), value == "(none)" ? "" : value);
    }
    at = end;
  }
  LauncherSettings out;
  out.source = "--version --verbose";
  const auto api = values.find("api base"), key = values.find("update public key"), env = values.find("settings from the environment");
  // The first line must start with "updater " and all three names must appear, else read stays
  // false.
  if (report.rfind("updater ", 0) != 0 || api == values.end() || key == values.end() || env == values.end()) {
    out.problem = "its answer to --version --verbose is not a launcher's report of its settings";
    return out;
  }
  out.read = true;
  out.api_base = api->second;
  out.update_public_key = key->second;
  // Any value other than "no" counts as from the environment: "yes" gives true, "no" gives false.
  out.from_environment = env->second != "no";
  return out;
}

LauncherSettings launcher_settings(const std::filesystem::path& file, std::string_view data) {
  LauncherSettings out;
  if (data.substr(0, 2) == "MZ") {
    out.source = "version resource";
    const auto api = pe_version_string(data, "UpdaterApiBase", out.problem);
    // Without the API base the other two are not read and `problem` keeps the reason it was
    // missing.
    if (!api) return out;
    const auto key = pe_version_string(data, "UpdaterUpdatePublicKey", out.problem);
    const auto env = pe_version_string(data, "UpdaterSettingsFromEnvironment", out.problem);
    if (!key || !env) return out;
    out.read = true;
    out.api_base = *api;
    out.update_public_key = *key;
    out.from_environment = *env != "no";
    return out;
  }
#ifndef _WIN32
  if (data.substr(0, 4) == "\x7f" "ELF") {
    const auto run = service::read_program_output(std::filesystem::absolute(file), {"--version", "--verbose"},
                                                  std::filesystem::temp_directory_path(), std::chrono::seconds(10));
    // A failure to run the program is reported before any output is parsed.
    if (!run.problem.empty()) {
      out.source = "--version --verbose";
      out.problem = "it did not answer --version --verbose: " + run.problem;
      return out;
    }
    // parse_settings_report sets its own source and problem.
    return parse_settings_report(run.output);
  }
#else
  (void)file;  // a Linux program cannot be asked from Windows
#endif
  out.problem = "it is not a launcher program that can be read here";
  return out;
}

}  // namespace updater::release
