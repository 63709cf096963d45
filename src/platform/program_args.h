// The arguments a program was started with, as UTF-8 text. On Windows `argv` is in the ANSI code page
// and loses what it cannot show, so the wide command line is read instead.
#pragma once

#include <string>
#include <vector>

namespace updater::platform {

// Element 0 is the program as it was named at start, the rest are the arguments.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace updater::platform
