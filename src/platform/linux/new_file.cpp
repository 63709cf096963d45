/*
 * Creates a file that must not already exist and writes the whole content to it; on failure it
 * deletes the partial file and puts the OS error text in `error`.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace updater::platform {

bool write_new_file(const std::filesystem::path& path, std::string_view content, bool owner_only, std::string& error) {
  // O_EXCL makes an existing path fail rather than be truncated; owner_only gives mode 0600
  // instead of 0644.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) {
    error = last_os_error_text();
    return false;
  }
  std::string_view rest = content;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes would make no progress, so it is reported as EIO.
      error = n < 0 ? last_os_error_text() : os_error_text(EIO);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) {
    error = last_os_error_text();
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace updater::platform
