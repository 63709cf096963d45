// Where the Windows suite finds the programs it starts: beside the test program itself.
#pragma once

#include <filesystem>

#include "platform/process.h"

namespace updater::test {

inline std::filesystem::path program_beside_tests(const char* file_name) {
  std::error_code ec;
  return platform::current_exe_path(ec).parent_path() / file_name;
}

}  // namespace updater::test
