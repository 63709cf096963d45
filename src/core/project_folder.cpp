/*
 * Chooses the working directory: the per-user game folder when the program's own folder cannot be
 * written.
 */
#include "core/project_folder.h"

#include <cstdio>
#include <system_error>

#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

namespace updater {

namespace fs = std::filesystem;

fs::path per_user_project_folder() {
  return platform::user_data_dir() / "game";
}

void enter_project_folder() {
  std::error_code ec;
  const fs::path exe = platform::current_exe_path(ec);
  // An unknown executable path or a writable program folder leaves the working directory
  // unchanged.
  if (ec || platform::folder_is_writable(exe.parent_path())) return;
  const fs::path folder = per_user_project_folder();
  fs::create_directories(folder, ec);
  // The directory changes only if creating the folder succeeded, and `ec` carries whichever step
  // failed.
  if (!ec) fs::current_path(folder, ec);
  if (ec) std::fprintf(stderr, "updater: a pasta do projeto %s não pôde ser usada: %s\n", platform::path_display_text(folder).c_str(),
                       platform::os_error_text(ec).c_str());
}

}  // namespace updater
