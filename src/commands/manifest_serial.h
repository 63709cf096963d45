// The highest serial of a signed game manifest that this installation has accepted, per signing key,
// kept beside the version record (".appconfig/manifest-serial", one line "{key id} {serial}" per key).
// A manifest with a lower serial than its key's record is an older one handed back by the server, and is
// refused. Each key counts on its own: a launcher built with a new key (after the old one was lost or
// stolen) starts that key's count afresh, whatever the old key signed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace updater::commands {

std::filesystem::path accepted_serial_path(const std::filesystem::path& data_dir);

// The record of the key `key_id` (its minisign id in hexadecimal): 0 when nothing signed with it was
// accepted yet. A record of an earlier launcher (a bare number, from before serials were kept per key)
// counts as the record of the key this launcher carries. False with `error` set when the file cannot be
// read or is damaged: the record is then unknown, not zero.
bool read_accepted_serial(const std::filesystem::path& data_dir, const std::string& key_id, std::uint64_t& serial,
                          std::string& error);

// Raises the key's record to `serial` when that is higher, through a neighbour file renamed over the
// record, so a reader sees the old records or the new ones, never a part; other keys' records are kept.
// Callers in one process take turns, so two manifests accepted at once leave the higher serial. False
// with `error` set when `serial` is lower than the key's record (`lower` set then) or the record cannot
// be read or written.
bool raise_accepted_serial(const std::filesystem::path& data_dir, const std::string& key_id, std::uint64_t serial,
                           bool& lower, std::uint64_t& recorded, std::string& error);

}  // namespace updater::commands
