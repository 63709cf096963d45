#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/os_error.h"

// The handle is kept as a C runtime descriptor wrapping the Windows handle (_open_osfhandle), so File
// has the same shape on every system; every operation goes to the Windows handle itself.
namespace updater::platform {

namespace {

bool fail(std::string& error) {
  error = last_os_error_text();
  return false;
}

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// One call moves at most this much; larger spans loop.
constexpr DWORD kMaxIo = 1u << 30;

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::_close(fd_);
}

File File::open(const std::filesystem::path& path, Mode mode, std::string& error) {
  DWORD access = GENERIC_WRITE;
  DWORD disposition = OPEN_ALWAYS;
  switch (mode) {
    case Mode::Read: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    case Mode::Truncate: disposition = CREATE_ALWAYS; break;
    case Mode::Append: access = FILE_APPEND_DATA | SYNCHRONIZE; break;
    case Mode::Update: break;
  }
  // Shared for delete too, so a file that is open here can still be renamed or replaced, as on Linux.
  const HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = last_os_error_text();
    return File();
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), mode == Mode::Read ? _O_RDONLY : 0);
  if (fd < 0) {
    ::CloseHandle(h);
    error = os_error_text(ERROR_TOO_MANY_OPEN_FILES);
    return File();
  }
  return File(fd);
}

bool File::length(std::uint64_t& out, std::string& error) const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(fd_), &size)) return fail(error);
  out = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

bool File::seek(std::uint64_t offset, std::string& error) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    error = os_error_text(ERROR_INVALID_PARAMETER);
    return false;
  }
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(handle_of(fd_), to, nullptr, FILE_BEGIN)) return fail(error);
  return true;
}

bool File::read_some(std::span<std::uint8_t> out, std::size_t& got, std::string& error) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), kMaxIo));
  if (!::ReadFile(handle_of(fd_), out.data(), want, &n, nullptr)) {
    // The write end of a pipe closed: the end of the data, as on Linux.
    if (::GetLastError() == ERROR_BROKEN_PIPE) {
      got = 0;
      return true;
    }
    return fail(error);
  }
  got = n;
  return true;
}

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
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kMaxIo));
    if (!::WriteFile(handle_of(fd_), data.data(), want, &n, nullptr)) return fail(error);
    if (n == 0) {
      error = kShortWriteText;
      return false;
    }
    data = data.subspan(n);
  }
  return true;
}

bool File::set_length(std::uint64_t length, std::string& error) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    error = os_error_text(ERROR_INVALID_PARAMETER);
    return false;
  }
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFileInformationByHandle(handle_of(fd_), FileEndOfFileInfo, &info, sizeof info)) return fail(error);
  return true;
}

bool File::sync(std::string& error) {
  const HANDLE h = handle_of(fd_);
  if (::FlushFileBuffers(h)) return true;
  // A handle opened for reading cannot flush (Linux syncs any descriptor); the flush is of the file, so a
  // second handle with write access to the same file does it.
  if (::GetLastError() != ERROR_ACCESS_DENIED) return fail(error);
  const HANDLE writable = ::ReOpenFile(h, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writable == INVALID_HANDLE_VALUE) return fail(error);
  const bool flushed = ::FlushFileBuffers(writable) != 0;
  if (!flushed) fail(error);
  ::CloseHandle(writable);
  return flushed;
}

// The cache manager's lazy writer already writes dirty pages behind the writer.
void File::start_writeback(std::uint64_t, std::uint64_t) {}

bool stat_entry(const std::filesystem::path& path, EntryInfo& out, std::string& error) {
  // Opening the entry follows links, as stat does; a folder needs the backup-semantics flag.
  const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(error);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  if (!ok) {
    error = last_os_error_text();
    ::CloseHandle(h);
    return false;
  }
  ::CloseHandle(h);
  out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // FILETIME counts 100 ns steps since 1601; 11644473600 seconds lie between 1601 and 1970.
  const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                       info.ftLastWriteTime.dwLowDateTime) -
                             INT64_C(116444736000000000);
  std::int64_t seconds = ticks / 10000000;
  std::int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    seconds -= 1;
  }
  out.modified_seconds = seconds;
  out.modified_nanoseconds = static_cast<std::uint32_t>(rest * 100);
  return true;
}

bool entry_exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool create_dir_all(const std::filesystem::path& path, std::string& error) {
  if (path.empty()) return true;
  if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
  DWORD err = ::GetLastError();
  if (err == ERROR_PATH_NOT_FOUND && path.has_relative_path() && path.parent_path() != path) {
    if (!create_dir_all(path.parent_path(), error)) return false;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    err = ::GetLastError();
  }
  // Someone else (or an earlier call) made it: only a folder counts as success.
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  error = os_error_text(static_cast<int>(err));
  return false;
}

bool remove_file(const std::filesystem::path& path, std::string& error) {
  if (!::DeleteFileW(path.c_str())) return fail(error);
  return true;
}

bool rename_entry(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return fail(error);
  return true;
}

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) return fail(error);
  return true;
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH already waits until the rename is on the disk.
void sync_dir(const std::filesystem::path&) {}

}  // namespace updater::platform
