// The console of command-line tools: asking for a password without showing it.
#pragma once

#include <string>

namespace updater::platform {

// True when standard input is an interactive terminal (a console window on Windows).
bool stdin_is_terminal();

// One line from standard input, typed without echo when it is a terminal; the line end is dropped.
std::string read_line_hidden();

}  // namespace updater::platform
