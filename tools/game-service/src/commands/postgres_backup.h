#pragma once
// Backups of a PostgreSQL database with PostgreSQL's own tools: pg_dump's custom format (one consistent
// snapshot while the instances serve) and pg_restore. The database's password never reaches a command
// line, where every user of the machine can read it: a password in the address is taken out of it and
// given to the tool in its environment (PGPASSWORD); without one the tool finds it as libpq does (the
// passfile of PGPASSFILE). Errors are texts for the operator, empty on success.
#include <filesystem>
#include <string>

namespace game_service {

// pg_dump -Fc of the database at `address` (a postgres:// URI or key=value text) into `target`, which
// must not exist; it appears only once complete, private (0600).
std::string backup_postgres(const std::string& address, const std::filesystem::path& target);

// Checks that `backup` is a pg_dump archive, then replaces the database's tables with the archive's in
// one transaction (pg_restore --clean --single-transaction): on any error nothing changes. Objects are
// recreated as the connecting role's, with no grants of the dump's: run it as the owner, whose default
// privileges give the service's role its rights again. Refuses while other connections use the database
// (a running instance), unless `force`.
std::string restore_postgres(const std::string& address, const std::filesystem::path& backup, bool force);

}  // namespace game_service
