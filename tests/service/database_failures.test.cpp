// What a request meets when the database is in conflict, busy or away: transact() runs the work again
// only when that is safe, and the answer says to try again (503 with Retry-After), never 500.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "routes/route_context.h"
#include "service_fixture.h"
#include "storage/sqlite/sqlite_database.h"

namespace game_service::test {
namespace {

// Each test gets a fresh temporary directory, and TearDown removes it along with the database.
class TransactTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fresh_temp_dir("game-service-transact-"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

TEST_F(TransactTest, AConflictRunsTheWorkAgainAndALostConnectionOnceWhenNothingWasCommitted) {
  SqliteDatabase db(dir_ / "service.db");
  int tries = 0;
  EXPECT_EQ(transact(db, [&](Connection&) {
              // The first four tries throw a conflict and the fifth succeeds, so transact returns
              // that try's value, 5.
              if (++tries < 5) throw DbConflict("could not serialize access");
              return tries;
            }),
            5);

  struct Case {
    bool nothing_committed;
    int tries;
  };
  // When nothing was committed, a lost connection is tried once more (2 tries) and then rethrown.
  // Otherwise it is rethrown after the first try.
  for (const auto& c : {Case{true, 2}, Case{false, 1}}) {
    tries = 0;
    EXPECT_THROW(transact(db,
                          [&](Connection&) -> int {
                            ++tries;
                            throw DbUnavailable("server closed the connection unexpectedly", c.nothing_committed);
                          }),
                 DbUnavailable);
    EXPECT_EQ(tries, c.tries) << "nothing committed: " << c.nothing_committed;
  }
}

TEST(RetryPacing, WaitsGrowWithinTheBudgetAndThenEnd) {
  // The budget is 100 ms, and wait() returns false once it is spent.
  RetryPacing pacing(std::chrono::milliseconds(100));
  const auto started = std::chrono::steady_clock::now();
  while (pacing.wait()) {
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(100));
  // 2 ms doubling: the budget is spent in a handful of tries, not in a spin.
  EXPECT_GE(pacing.tries(), 3);
  EXPECT_LE(pacing.tries(), 12);
}

TEST(FailureAnswers, ABusyOrMissingDatabaseIsTriedAgainLaterAndAnythingElseIsAnInternalError) {
  struct Case {
    std::exception_ptr failure;
    int status;
    const char* retry_after;
    const char* text;
  };
  // A busy database answers 503 with Retry-After 2 and an unavailable one 503 with 5. Any other
  // DbError is a 500 with no Retry-After.
  const Case cases[] = {
      {std::make_exception_ptr(DbBusy("still in conflict after 40 tries")), 503, "2",
       "O servidor está ocupado com muitos acessos ao mesmo tempo. Tente novamente em alguns segundos."},
      {std::make_exception_ptr(DbUnavailable("cannot reach the database", true)), 503, "5",
       "O servidor está indisponível no momento. Tente novamente em instantes."},
      {std::make_exception_ptr(DbError("syntax error")), 500, "", "Erro interno do servidor"},
  };
  httplib::Request req;
  req.method = "POST";
  req.path = "/api/donations/create";
  for (const auto& c : cases) {
    httplib::Response res;
    reply_to_failure(req, res, c.failure);
    EXPECT_EQ(res.status, c.status) << c.text;
    EXPECT_EQ(res.get_header_value("Retry-After"), c.retry_after) << c.text;
    const auto body = nlohmann::json::parse(res.body);
    // The body always has success false and repeats the same text under both "error" and
    // "message".
    EXPECT_EQ(body, (nlohmann::json{{"success", false}, {"error", c.text}, {"message", c.text}}));
  }
}

}  // namespace
}  // namespace game_service::test
