#include "passphrase.h"

#include <cstdio>
#include <fstream>
#include <iostream>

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
  // Set but empty counts as not given.
  if (auto env = platform::environment_variable(source.variable); env && !env->empty() && source.file.empty())
    return *env;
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
  // From a pipe (`echo ... | updater-release keygen`, as minisign takes it): the first line, and when a
  // new key's passphrase is given twice (printf 'p\np\n'), the second line must agree.
  if (!platform::stdin_is_terminal()) {
    std::string first, second;
    if (!std::getline(std::cin, first)) {
      error = std::string("no passphrase: set ") + source.variable + ", give --passphrase-file, pipe it in, or run at a terminal";
      return std::nullopt;
    }
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (source.confirm && std::getline(std::cin, second)) {
      if (!second.empty() && second.back() == '\r') second.pop_back();
      if (second != first) {
        error = "the passphrases do not match";
        return std::nullopt;
      }
    }
    return first;
  }
  std::string first = prompt_hidden("Passphrase: ");
  if (source.confirm && prompt_hidden("Passphrase (again): ") != first) {
    error = "the passphrases do not match";
    return std::nullopt;
  }
  return first;
}

}  // namespace updater::release
