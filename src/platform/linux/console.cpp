/*
 * Terminal input on Linux: tells whether standard input is a terminal and reads one line with echo
 * turned off.
 */
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace updater::platform {

bool stdin_is_terminal() {
  return ::isatty(STDIN_FILENO) != 0;
}

std::string read_line_hidden() {
  termios old{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  // Puts back the saved settings so later input echoes again; when standard input is not a
  // terminal, nothing was changed.
  if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
  return line;
}

}  // namespace updater::platform
