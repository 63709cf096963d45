#include "platform/program_args.h"

namespace updater::platform {

// Linux arguments are bytes as given; they are passed on unchanged.
std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace updater::platform
