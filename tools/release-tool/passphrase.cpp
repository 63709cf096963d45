#include "passphrase.h"

#include <cstdio>
#include <fstream>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/path_display.h"

namespace updater::release {

namespace {

std::string prompt_hidden(const char* prompt) {
  std::fprintf(stderr, "%s", prompt);
  std::string line = platform::read_line_hidden();
  std::fprintf(stderr, "\n");
  return line;
}

}  // namespace

std::optional<std::string> read_passphrase(const PassphraseSource& source, std::string& error) {
  if (auto env = platform::environment_variable(source.variable); env && source.file.empty()) return *env;
  if (!source.file.empty()) {
    std::ifstream in(platform::path_from_utf8(source.file), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
      error = "cannot read the passphrase file " + source.file;
      return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (!platform::stdin_is_terminal()) {
    error = std::string("no passphrase: set ") + source.variable + ", give --passphrase-file, or run at a terminal";
    return std::nullopt;
  }
  std::string first = prompt_hidden("Passphrase: ");
  if (source.confirm && prompt_hidden("Passphrase (again): ") != first) {
    error = "the passphrases do not match";
    return std::nullopt;
  }
  return first;
}

}  // namespace updater::release
