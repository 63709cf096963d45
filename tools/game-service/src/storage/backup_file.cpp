#include "storage/backup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/data_folder.h"

namespace game_service {
namespace {

namespace fs = std::filesystem;

bool sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string write_backup_file(const fs::path& target, const std::function<std::string(const fs::path&)>& write) {
  std::error_code ec;
  if (fs::exists(target, ec)) return target.string() + " already exists; give a new name";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: GCC 12's optimiser reports a false overlap (-Wrestrict) in Release for the
  // chain of `operator+` on temporaries.
  std::string partial_name = ".";
  partial_name.append(target.filename().string()).append(".partial-").append(std::to_string(::getpid()));
  const fs::path partial = folder / partial_name;
  fs::remove(partial, ec);
  try {
    // Private before anything is written into it; the tools that fill it keep its mode.
    create_private_file(partial);
  } catch (const fs::filesystem_error& e) {
    return e.what();
  }
  auto give_up = [&](std::string error) {
    fs::remove(partial, ec);
    return error;
  };
  if (auto err = write(partial); !err.empty()) return give_up(err);
  if (!sync_path(partial, O_RDONLY)) return give_up("cannot sync " + partial.string());
  if (::link(partial.c_str(), target.c_str()) != 0)
    return give_up("cannot put the backup in place: " + std::string(std::strerror(errno)));
  fs::remove(partial, ec);
  sync_path(folder, O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace game_service
