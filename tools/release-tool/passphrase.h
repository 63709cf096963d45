// Where the release tool gets the secret key's passphrase: the environment variable
// UPDATER_RELEASE_KEY_PASSWORD, a file named on the command line (its first line), or the terminal,
// typed without echo. It is never printed or logged.
#pragma once

#include <optional>
#include <string>

namespace updater::release {

struct PassphraseSource {
  std::string file;      // --passphrase-file, "" when not given
  bool confirm = false;  // typed twice (a new key)
};

// The passphrase, or nothing with `error` set (no source, unreadable file, the two typings differ).
std::optional<std::string> read_passphrase(const PassphraseSource& source, std::string& error);

}  // namespace updater::release
