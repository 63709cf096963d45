#include "platform/file_append.h"

#include <fcntl.h>
#include <unistd.h>

namespace updater::platform {

bool append_whole(const std::filesystem::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // O_APPEND positions every write at the end atomically; a single write keeps the line whole.
  const ssize_t written = ::write(fd, data.data(), data.size());
  ::close(fd);
  return written == static_cast<ssize_t>(data.size());
}

}  // namespace updater::platform
