// Where the release tool gets the secret key's passphrase: an environment variable
// (UPDATER_RELEASE_KEY_PASSWORD for the release key, UPDATER_MANIFEST_KEY_PASSWORD for the manifest key),
// a file named on the command line (its first line), or the terminal, typed without echo. It is never
// printed or logged.
#pragma once

#include <optional>
#include <string>

namespace updater::release {

struct PassphraseSource {
  std::string file;      // --passphrase-file, "" when not given
  bool confirm = false;  // typed twice (a new key)
  const char* variable = "UPDATER_RELEASE_KEY_PASSWORD";
};

// The passphrase, or nothing with `error` set (no source, unreadable file, the two typings differ).
std::optional<std::string> read_passphrase(const PassphraseSource& source, std::string& error);

}  // namespace updater::release
