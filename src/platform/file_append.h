// Appending a whole block to a file with one write, so concurrent appenders never interleave inside a block.
#pragma once

#include <filesystem>
#include <string_view>

namespace updater::platform {

// Opens for appending (created if missing, shared for read, write and delete), writes `data` at the end
// in one call and closes. Returns false on any failure.
bool append_whole(const std::filesystem::path& path, std::string_view data);

}  // namespace updater::platform
