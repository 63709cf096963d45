#include "passphrase.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace updater::release {

namespace {

// Reads one line from the terminal with echo off, restoring the terminal's mode afterwards.
std::string prompt_hidden(const char* prompt) {
  std::fprintf(stderr, "%s", prompt);
  termios old{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fprintf(stderr, "\n");
  return line;
}

}  // namespace

std::optional<std::string> read_passphrase(const PassphraseSource& source, std::string& error) {
  if (const char* env = std::getenv("UPDATER_RELEASE_KEY_PASSWORD"); env != nullptr && source.file.empty()) return std::string(env);
  if (!source.file.empty()) {
    std::ifstream in(source.file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
      error = "cannot read the passphrase file " + source.file;
      return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (!::isatty(STDIN_FILENO)) {
    error = "no passphrase: set UPDATER_RELEASE_KEY_PASSWORD, give --passphrase-file, or run at a terminal";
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
