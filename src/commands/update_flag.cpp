#include "commands/update_flag.h"

#include <cerrno>
#include <cstdio>

namespace updater::commands {

bool write_update_flag(const std::filesystem::path& project_dir, std::string_view version, std::error_code& ec) {
  ec.clear();
  const auto flag = project_dir / ".update_pending";
  std::FILE* f = std::fopen(flag.string().c_str(), "wb");
  if (f == nullptr) {
    ec.assign(errno, std::system_category());
    return false;
  }
  const bool written = std::fwrite(version.data(), 1, version.size(), f) == version.size();
  const int write_errno = errno;
  if (std::fclose(f) != 0 || !written) {
    ec.assign(written ? errno : write_errno, std::system_category());
    return false;
  }
  return true;
}

}  // namespace updater::commands
