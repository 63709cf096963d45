#pragma once
// The version a release file gives of itself, so that a file is never signed and announced as a version
// it is not (every player's sidecar would refuse it after the download): its answer to --version when it
// can run here, or, for a Windows program, the version resource's ProductVersion.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace updater::release {

struct BinaryVersion {
  std::string version;  // empty when it could not be told
  std::string source;   // how it was told ("--version", "version resource")
  std::string problem;  // why it could not be told
};

BinaryVersion binary_version(const std::filesystem::path& file, std::string_view data);

// The StringFileInfo value `key` (e.g. "ProductVersion") of a PE file's version resource; nullopt with
// `problem` when the file is not a PE file or has no such value.
std::optional<std::string> pe_version_string(std::string_view pe, const std::string& key, std::string& problem);

}  // namespace updater::release
