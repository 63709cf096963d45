/*
 * Rebuilds the arguments as UTF-8 from the process's own wide command line rather than the narrow
 * argv, which is used only when that parse fails.
 */
#include "platform/program_args.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace updater::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  // Each argument, the program name first, is converted from UTF-16.
  for (int i = 0; i < count; ++i) out.push_back(windows::to_utf8(wide[i]));
  ::LocalFree(wide);
  return out;
}

}  // namespace updater::platform
