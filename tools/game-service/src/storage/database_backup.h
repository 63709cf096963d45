#pragma once
// Online backups of the service's database and their restore. Errors are texts for the operator.
#include <filesystem>
#include <string>

namespace game_service {

// Writes a consistent copy of the database to `target` while the service keeps running: VACUUM INTO on a
// connection of its own reads one committed snapshot, what is still in the WAL file included. The copy is
// made under a neighbour name, synced and linked into place, so `target` never exists half-written; an existing
// `target` is never overwritten. The copy is private (0600). Returns an error text, empty on success.
std::string backup_database(const std::filesystem::path& db_path, const std::filesystem::path& target);

// Replaces the database's whole content with the backup's through SQLite's backup API, in one write
// transaction (another connection sees the old or the new content, never a mix). The backup is checked
// first (integrity, and a schema this program knows); nothing is changed when it fails. Newer migrations
// are then applied to the restored content. Returns an error text, empty on success.
std::string restore_database(const std::filesystem::path& db_path, const std::filesystem::path& backup);

}  // namespace game_service
