#pragma once
// Slows password guessing down: failed sign-ins are counted per account name and per client address.
// After a few free tries every further try must wait, twice as long after each new failure, up to a
// ceiling. A success clears the account's count. An address's count is never cleared by a success,
// since one address may be shared by many players, among them the one guessing, who could otherwise
// reset it with a sign-in of his own; it is forgotten a while after its last failure instead.
// The counts live in the database (sign_in_failures), so that a guesser spread over every instance behind
// the proxy meets the same count; each change is one statement, so instances counting at once lose nothing.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "storage/database.h"

namespace game_service {

struct ThrottlePolicy {
  int account_free_tries = 5;
  int address_free_tries = 20;
  std::chrono::milliseconds first_wait = std::chrono::seconds(1);
  std::chrono::milliseconds max_wait = std::chrono::minutes(5);
  // A count this long after its last failure starts over, and its row is deleted by a later failure.
  std::chrono::milliseconds forget_after = std::chrono::minutes(15);
};

class SignInThrottle {
 public:
  // Wall-clock time: the instances sharing the counts share no monotonic clock.
  using Clock = std::chrono::system_clock;

  explicit SignInThrottle(Database& db, ThrottlePolicy policy = {}) : db_(db), policy_(policy) {}

  // How long the account or the address must still wait before a try; zero when one is allowed now.
  // Database failures are thrown (DbError).
  std::chrono::milliseconds wait_for(const std::string& account, const std::string& address);
  void failed(const std::string& account, const std::string& address);
  void succeeded(const std::string& account);

  void set_policy(const ThrottlePolicy& policy);
  // Tests replace the clock to let waits pass without sleeping.
  void set_clock(std::function<Clock::time_point()> now);

 private:
  // The policy and the time, read together under the lock.
  std::pair<ThrottlePolicy, std::int64_t> policy_and_now();

  Database& db_;
  std::mutex mutex_;
  ThrottlePolicy policy_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
};

// The player's text for a wait, rounded up to whole seconds.
std::string throttle_text(std::chrono::milliseconds wait);

}  // namespace game_service
