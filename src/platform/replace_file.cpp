/*
 * Replaces a file as a whole. The new bytes are written and synced to a temporary file beside the
 * target, and that file is then renamed over the target. The folder is synced afterwards. On any
 * failure the temporary file is removed. copy_file_replacing follows the same path, starting from
 * a copy of another file.
 */
#include <atomic>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/path_display.h"

namespace updater::platform {

namespace {

// Unique among this process's writers and unlikely to meet another process's.
std::string temp_suffix() {
  static std::atomic<unsigned> counter{0};
  // The per-thread random number keeps the name apart from other processes, and the shared counter
  // keeps it apart from this process's other writers.
  thread_local std::mt19937 rng{std::random_device{}()};
  return std::to_string(rng()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

std::filesystem::path neighbour_temp_path(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  // "save.dat" becomes "save.dat.tmp-<random>-<count>", in the same folder, so the rename stays on
  // one file system.
  tmp += path_from_utf8(".tmp-" + temp_suffix());
  return tmp;
}

bool replace_file(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
  const std::filesystem::path tmp = neighbour_temp_path(target);
  {
    File f = File::open(tmp, File::Mode::Truncate, error);
    if (!f.is_open()) return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The sync comes before the rename, so the target's name never points at bytes that are not
    // yet on disk.
    if (!f.write_all({data, bytes.size()}, error) || !f.sync(error)) {
      std::string ignored;
      remove_file(tmp, ignored);
      return false;
    }
  }
  if (!rename_entry(tmp, target, error)) {
    std::string ignored;
    remove_file(tmp, ignored);
    return false;
  }
  // The folder is synced so that the rename itself lasts across a crash.
  sync_dir(target.parent_path());
  return true;
}

bool copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  const std::filesystem::path tmp = neighbour_temp_path(to);
  const auto discard = [&] {
    std::string ignored;
    remove_file(tmp, ignored);
    return false;
  };
  if (!copy_file(from, tmp, error)) return discard();
  {
    // Opened for reading: the copy keeps the source's permissions, which may not allow writing.
    File f = File::open(tmp, File::Mode::Read, error);
    // The sync makes the copied bytes durable before the rename, as in replace_file.
    if (!f.is_open() || !f.sync(error)) return discard();
  }
  if (!rename_entry(tmp, to, error)) return discard();
  sync_dir(to.parent_path());
  return true;
}

}  // namespace updater::platform
