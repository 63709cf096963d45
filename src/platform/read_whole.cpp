// Whole-file reads on top of File, the same on every system.
#include <algorithm>

#include "platform/file.h"

namespace updater::platform {

namespace {

template <typename T>
bool read_whole_into(const std::filesystem::path& path, T& out, std::string& error, std::uint64_t limit) {
  const auto too_large = [&] {
    out.clear();
    error = kWholeReadLimitText;
    return false;
  };
  File f = File::open(path, File::Mode::Read, error);
  if (!f.is_open()) return false;
  std::uint64_t hint = 0;
  std::string ignored;
  f.length(hint, ignored);
  if (hint > limit) return too_large();
  // One byte more than the announced length, so a file that did not grow is read without a second
  // allocation; never more than one byte past the limit, which is how a file that grows is caught.
  const std::uint64_t ceiling = limit + 1;
  out.resize(static_cast<std::size_t>(std::min(std::max<std::uint64_t>(hint + 1, 8192), ceiling)));
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (filled >= ceiling) return too_large();
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(out.size() + out.size() / 2 + 1, ceiling)));
    }
    std::size_t got = 0;
    auto* base = reinterpret_cast<std::uint8_t*>(out.data());
    if (!f.read_some({base + filled, out.size() - filled}, got, error)) return false;
    if (got == 0) break;
    filled += got;
  }
  out.resize(filled);
  return true;
}

}  // namespace

bool read_whole(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error, std::uint64_t limit) {
  return read_whole_into(path, out, error, limit);
}

bool read_whole(const std::filesystem::path& path, std::string& out, std::string& error, std::uint64_t limit) {
  return read_whole_into(path, out, error, limit);
}

}  // namespace updater::platform
