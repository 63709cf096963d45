// The highest serial of a signed game manifest that this installation has accepted, kept beside the
// version record (".appconfig/manifest-serial", one decimal number). A manifest with a lower serial is
// an older one handed back by the server, and is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace updater::commands {

std::filesystem::path accepted_serial_path(const std::filesystem::path& data_dir);

// 0 when nothing was accepted yet (no file). False with `error` set when the file cannot be read or
// holds anything but a number: the record is then unknown, not zero.
bool read_accepted_serial(const std::filesystem::path& data_dir, std::uint64_t& serial, std::string& error);

// Raises the record to `serial` when that is higher, through a neighbour file renamed over it, so a
// reader sees the old number or the new one, never a part. Callers in one process take turns, so two
// manifests accepted at once leave the higher serial. False with `error` set when `serial` is lower
// than the record (`lower` set then) or the record cannot be read or written.
bool raise_accepted_serial(const std::filesystem::path& data_dir, std::uint64_t serial, bool& lower,
                           std::uint64_t& recorded, std::string& error);

}  // namespace updater::commands
