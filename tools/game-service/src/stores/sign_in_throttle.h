#pragma once
// Slows password guessing down: failed sign-ins are counted per account name and per client address.
// After a few free tries every further try must wait, twice as long after each new failure, up to a
// ceiling. A success clears the account's count. An address's count is never cleared by a success,
// since one address may be shared by many players, among them the one guessing, who could otherwise
// reset it with a sign-in of his own; it is forgotten a while after its last failure instead.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace game_service {

struct ThrottlePolicy {
  int account_free_tries = 5;
  int address_free_tries = 20;
  std::chrono::milliseconds first_wait = std::chrono::seconds(1);
  std::chrono::milliseconds max_wait = std::chrono::minutes(5);
  // A count this long after its last failure starts over.
  std::chrono::milliseconds forget_after = std::chrono::minutes(15);
  // Bounds the memory a stream of made-up names or addresses can take.
  std::size_t max_entries = 100000;
};

class SignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SignInThrottle(ThrottlePolicy policy = {}) : policy_(policy) {}

  // How long the account or the address must still wait before a try; zero when one is allowed now.
  std::chrono::milliseconds wait_for(const std::string& account, const std::string& address);
  void failed(const std::string& account, const std::string& address);
  void succeeded(const std::string& account);

  void set_policy(const ThrottlePolicy& policy);
  // Tests replace the clock to let waits pass without sleeping.
  void set_clock(std::function<Clock::time_point()> now);

 private:
  struct Count {
    int failures = 0;
    Clock::time_point last;
  };
  using Table = std::unordered_map<std::string, Count>;

  std::chrono::milliseconds remaining(const Table& table, const std::string& key, int free_tries,
                                      Clock::time_point now) const;
  void count_failure(Table& table, const std::string& key, Clock::time_point now);

  std::mutex mutex_;
  ThrottlePolicy policy_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  Table accounts_;
  Table addresses_;
};

// The player's text for a wait, rounded up to whole seconds.
std::string throttle_text(std::chrono::milliseconds wait);

}  // namespace game_service
