// Files as the commands need them: every failure is the system error text of the operation that failed
// (or one of the fixed texts for a short read or write), so the commands can put their own prefix on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace updater::platform {

inline constexpr const char* kShortReadText = "failed to fill whole buffer";
inline constexpr const char* kShortWriteText = "failed to write whole buffer";

// An open file handle, closed when it goes out of scope.
class File {
 public:
  enum class Mode {
    Read,         // read only; the file must exist
    Truncate,     // write; created if missing, emptied if present
    Append,       // write at the end; created if missing, content kept
    Update,       // write anywhere; created if missing, content kept
  };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Fills `error` and gives an invalid handle on failure.
  static File open(const std::filesystem::path& path, Mode mode, std::string& error);

  bool is_open() const { return fd_ >= 0; }
  bool length(std::uint64_t& out, std::string& error) const;
  bool seek(std::uint64_t offset, std::string& error);
  // Reads exactly out.size() bytes or fails (kShortReadText when the file ends first).
  bool read_exact(std::span<std::uint8_t> out, std::string& error);
  // Reads up to out.size() bytes; 0 at the end of the file.
  bool read_some(std::span<std::uint8_t> out, std::size_t& got, std::string& error);
  bool write_all(std::span<const std::uint8_t> data, std::string& error);
  bool set_length(std::uint64_t length, std::string& error);
  // Flushes the content to the device.
  bool sync(std::string& error);
  // Starts writing bytes [offset, offset + length) to the device without waiting for them, so that a
  // later sync has less to wait for. Only a hint: where the system offers no such call it does nothing.
  void start_writeback(std::uint64_t offset, std::uint64_t length);

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// What the file system says about an entry (a file or a folder), following links.
struct EntryInfo {
  std::uint64_t size = 0;
  bool is_dir = false;
  std::int64_t modified_seconds = 0;      // since 1970, negative before
  std::uint32_t modified_nanoseconds = 0;  // 0..999999999, added to the seconds
};

bool stat_entry(const std::filesystem::path& path, EntryInfo& out, std::string& error);
bool entry_exists(const std::filesystem::path& path);

// Creates the folder and every missing ancestor; a folder that already exists is success.
bool create_dir_all(const std::filesystem::path& path, std::string& error);
// Deletes a file (never a folder).
bool remove_file(const std::filesystem::path& path, std::string& error);
// Renames within one volume; an existing destination file is replaced.
bool rename_entry(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
// Copies content and permissions; the destination is created or replaced.
bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// What one whole-file read may hold in memory. Game files are read in chunks; whole reads are for
// records and small files, and a file that never ends (a device such as /dev/zero, a growing pipe)
// must not take the process's memory with it.
inline constexpr std::uint64_t kWholeReadLimit = 64u * 1024 * 1024;
inline constexpr const char* kWholeReadLimitText = "Arquivo grande demais para ser lido inteiro (limite de 64 MiB)";

// Reads a whole file into memory; fails with kWholeReadLimitText, without reading on, once the file
// holds more than `limit` bytes.
bool read_whole(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error,
                std::uint64_t limit = kWholeReadLimit);
bool read_whole(const std::filesystem::path& path, std::string& out, std::string& error, std::uint64_t limit = kWholeReadLimit);

// Makes the latest renames and creations inside a folder durable.
void sync_dir(const std::filesystem::path& dir);

// Writes `bytes` to a neighbour file, syncs it and renames it over `target`: a reader sees the old
// content or the new one, and a crash leaves one of them whole. The neighbour is removed on failure.
bool replace_file(const std::filesystem::path& target, std::string_view bytes, std::string& error);

// A fresh name beside `target` (same folder, so a rename never crosses volumes).
std::filesystem::path neighbour_temp_path(const std::filesystem::path& target);

// Copies `from` into a neighbour file of `to`, syncs it and renames it over `to`: until the copy is
// whole, `to` keeps what it held, and a failed copy (a missing source, a full disk) leaves it untouched.
// The neighbour is removed on failure.
bool copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

}  // namespace updater::platform
