// The PostgreSQL engine's text handling that no server round trip shows plainly: placeholders numbered
// outside quotes only, and addresses told without their password.
#include <gtest/gtest.h>

#include "storage/postgres/pg_database.h"

namespace game_service {
namespace {

TEST(PgPlaceholders, NumberedOutsideQuotesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT 1 FROM t WHERE a = ?1 AND b = ?1", "SELECT 1 FROM t WHERE a = $1 AND b = $1"},
      {"VALUES (?, ?, ?)", "VALUES ($1, $2, $3)"},
      {"SELECT '?' , \"w?\" FROM t WHERE a = ?12", "SELECT '?' , \"w?\" FROM t WHERE a = $12"},
      {"SELECT 'it''s ?' || ?2", "SELECT 'it''s ?' || $2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(number_placeholders(in), out) << in;
}

TEST(PgAddress, PasswordNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgres://game:s3cr%40t@db.local:5432/game", "postgres://game:***@db.local:5432/game"},
      {"postgresql://game@db.local/game", "postgresql://game@db.local/game"},
      {"postgres://db.local:5432/game", "postgres://db.local:5432/game"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_database_url(in), out) << in;
}

TEST(PgAddress, UnreachableServerIsAnErrorWithoutThePassword) {
  try {
    PgDatabase db("postgres://game:topsecret@127.0.0.1:1/game?connect_timeout=2", 1);
    FAIL() << "connected to nothing";
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("game:***@127.0.0.1:1"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace game_service
