/*
 * File access on Linux through raw descriptors: File owns one descriptor and closes it, and the
 * free functions handle entries by path. Failing calls return false and put the system's error
 * text in `error`. Writers write their data, may start writeback early, then sync the file and its
 * folder for durability.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/os_error.h"

namespace updater::platform {

namespace {

// Reads errno, so it must run right after the failing call, before anything else can change it.
bool fail(std::string& error) {
  error = last_os_error_text();
  return false;
}

}  // namespace

// The source is left at -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// Update creates without truncating, so existing bytes stay; O_CLOEXEC keeps the descriptor out of
// child processes; opens interrupted by a signal are retried.
File File::open(const std::filesystem::path& path, Mode mode, std::string& error) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::Update: flags |= O_WRONLY | O_CREAT; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = last_os_error_text();
    return File();
  }
  return File(fd);
}

bool File::length(std::uint64_t& out, std::string& error) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(error);
  out = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool File::seek(std::uint64_t offset, std::string& error) {
  // off_t is signed, so a larger offset would turn negative; it is refused as EINVAL.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    error = os_error_text(EINVAL);
    return false;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return fail(error);
  return true;
}

// A count of zero means end of file.
bool File::read_some(std::span<std::uint8_t> out, std::size_t& got, std::string& error) {
  for (;;) {
    const ssize_t n = ::read(fd_, out.data(), out.size());
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return fail(error);
  }
}

// Reads until the span is full: wanting 10 bytes with 6 left gives 6, then 0, which fails as a
// short read.
bool File::read_exact(std::span<std::uint8_t> out, std::string& error) {
  while (!out.empty()) {
    std::size_t got = 0;
    if (!read_some(out, got, error)) return false;
    if (got == 0) {
      error = kShortReadText;
      return false;
    }
    out = out.subspan(got);
  }
  return true;
}

bool File::write_all(std::span<const std::uint8_t> data, std::string& error) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(error);
    }
    // A zero-byte write would loop forever, so it ends the write as short.
    if (n == 0) {
      error = kShortWriteText;
      return false;
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool File::set_length(std::uint64_t length, std::string& error) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    error = os_error_text(EINVAL);
    return false;
  }
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return fail(error);
  return true;
}

bool File::sync(std::string& error) {
  if (::fsync(fd_) != 0) return fail(error);
  return true;
}

// Starts writing the range out without waiting and ignores errors; only sync makes the data
// durable.
void File::start_writeback(std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

bool stat_entry(const std::filesystem::path& path, EntryInfo& out, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(error);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.is_dir = S_ISDIR(st.st_mode);
  out.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  out.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  return true;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// On ENOENT it makes the parents first, then retries; the root, having no relative path, ends the
// recursion.
bool create_dir_all(const std::filesystem::path& path, std::string& error) {
  if (path.empty()) return true;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int first = errno;
  if (first == ENOENT && path.has_relative_path() && path.parent_path() != path) {
    if (!create_dir_all(path.parent_path(), error)) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
  }
  // Someone else (or an earlier call) made it: only a folder counts as success.
  const int err = errno;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  error = os_error_text(err);
  return false;
}

bool remove_file(const std::filesystem::path& path, std::string& error) {
  if (::unlink(path.c_str()) != 0) return fail(error);
  return true;
}

bool rename_entry(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(error);
  return true;
}

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    error = os_error_text(ec);
    return false;
  }
  return true;
}

void sync_dir(const std::filesystem::path& dir) {
  // An fsync on the folder makes entries created or renamed in it durable; failures are ignored.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace updater::platform
