// The release channel of this build: launcher releases are published per operating system and
// processor, and the update check asks only for its own ("linux-x86_64", "windows-x86_64").
#pragma once

#include <string>

namespace updater::platform {

// Filled into the update endpoint's "{{target}}" and "{{arch}}".
extern const char* const kReleaseTarget;  // "linux", "windows"
extern const char* const kReleaseArch;    // "x86_64"

// "{target}-{arch}": the key of this build's entry in a release record's `platforms`.
inline std::string release_platform() {
  return std::string(kReleaseTarget) + "-" + kReleaseArch;
}

}  // namespace updater::platform
