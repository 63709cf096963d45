// The disk that holds the game folder: how much room is left on it, and whether a write failed for lack
// of room (so a run can stop at once instead of retrying every file into a full disk).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace updater::platform {

// Bytes that this user may still write on the volume holding `path`. A path that does not exist yet is
// measured at its nearest existing ancestor. Fails with the system error text.
bool free_space(const std::filesystem::path& path, std::uint64_t& bytes, std::string& error);

// True when the calling thread's last error, or `ec`, says the disk or the user's quota is full.
bool last_error_is_disk_full();
bool is_disk_full(const std::error_code& ec);

}  // namespace updater::platform
