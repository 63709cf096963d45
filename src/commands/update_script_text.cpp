/*
 * Builds the batch and sh update script texts from two paths, quoting each path in the way its
 * shell needs. It also checks that a version string holds only characters that are allowed in the
 * script's file name.
 */
#include "commands/update_script_text.h"

#include <initializer_list>

namespace updater::commands {

namespace {

std::string join_lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) {
    // A separator goes only before each line after the first, so there is no trailing line feed,
    // and an empty list gives an empty string.
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return out;
}

// cmd expands %NAME% even inside double quotes; a path with percent signs (a folder named "100%") keeps
// them only when each one is doubled.
std::string batch_literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out;
}

}  // namespace

bool is_safe_script_version(std::string_view version) {
  // An empty version would give the name updater__x64_en-US.exe.
  if (version.empty()) return false;
  for (const char c : version) {
    // ASCII ranges only: spaces, quotes, slashes, percent signs and every byte of a non-ASCII
    // letter all fail.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '-' && c != '_' && c != '+') return false;
  }
  return true;
}

std::string update_batch_text(std::string_view current_view, std::string_view fresh_view) {
  const std::string current = batch_literal(current_view);
  const std::string fresh = batch_literal(fresh_view);
  // The batch script waits, backs up the current file, copies the new one over it, drops the
  // backup and starts the launcher with an empty window title. It then deletes the new file and
  // finally itself through %~f0, its own full path.
  return join_lines({
      "@echo off",
      "echo Iniciando atualização...",
      "timeout /t 2 /nobreak",
      "echo Fazendo backup...",
      "copy /Y \"" + current + "\" \"" + current + ".bak\"",
      "echo Copiando nova versão...",
      "copy /Y \"" + fresh + "\" \"" + current + "\"",
      "echo Removendo backup...",
      "del \"" + current + ".bak\"",
      "echo Iniciando nova versão...",
      "start \"\" \"" + current + "\"",
      "echo Limpando...",
      "del \"" + fresh + "\"",
      "del \"%~f0\"",
      "exit",
  });
}

std::string shell_single_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Each quote closes the quoted run, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string update_shell_text(std::string_view current_view, std::string_view fresh_view) {
  const std::string current = shell_single_quote(current_view);
  // The suffix is added before quoting, so it stays inside the quotes: /x/updater.exe gives
  // '/x/updater.exe.bak'.
  const std::string backup = shell_single_quote(std::string(current_view) + ".bak");
  const std::string fresh = shell_single_quote(fresh_view);
  // Plain cp (no -f) fails on a launcher that still runs, as the batch copy does on Windows.
  return join_lines({
      "#!/bin/sh",
      "echo 'Iniciando atualização...'",
      "sleep 2",
      "echo 'Fazendo backup...'",
      "cp " + current + " " + backup,
      "echo 'Copiando nova versão...'",
      "cp " + fresh + " " + current,
      "echo 'Removendo backup...'",
      "rm -f " + backup,
      "echo 'Iniciando nova versão...'",
      current + " </dev/null >/dev/null 2>&1 &",
      "echo 'Limpando...'",
      "rm -f " + fresh,
      "rm -f \"$0\"",
      "exit",
  });
}

}  // namespace updater::commands
