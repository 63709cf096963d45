#pragma once
// One throwaway PostgreSQL cluster for the whole test run, started on first use in a folder under the
// build folder, on 127.0.0.1 and a free port, by an unprivileged user (initdb refuses root: as root the
// cluster runs as the package's "postgres" user). Each test gets a fresh database of its own. Without
// the server's programs (scripts/setup.sh installs them) the tests that need one fail, never skip.
#include <string>

namespace game_service::test {

// A "postgres://..." address of a new empty database; throws std::runtime_error when no cluster can run.
std::string fresh_postgres_database();

}  // namespace game_service::test
