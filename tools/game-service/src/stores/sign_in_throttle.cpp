#include "stores/sign_in_throttle.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace game_service {
namespace {

// Names are unique without regard to case, so "Alice" and "alice" share one count.
std::string folded(const std::string& name) {
  std::string out = name;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::chrono::milliseconds SignInThrottle::remaining(const Table& table, const std::string& key, int free_tries,
                                                    Clock::time_point now) const {
  auto it = table.find(key);
  if (it == table.end()) return std::chrono::milliseconds(0);
  const Count& c = it->second;
  if (now - c.last >= policy_.forget_after || c.failures < free_tries) return std::chrono::milliseconds(0);
  // first_wait after the last free try, doubling with each failure after it.
  const int doublings = std::min(c.failures - free_tries, 30);
  auto wait = policy_.first_wait * (std::int64_t{1} << doublings);
  wait = std::min(wait, policy_.max_wait);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.last + wait - now);
  return std::max(left, std::chrono::milliseconds(0));
}

void SignInThrottle::count_failure(Table& table, const std::string& key, Clock::time_point now) {
  if (table.size() >= policy_.max_entries && table.find(key) == table.end()) {
    std::erase_if(table, [&](const auto& item) { return now - item.second.last >= policy_.forget_after; });
    // Still full: a flood of fresh keys. Dropping the oldest half keeps the recent (active) guessers.
    if (table.size() >= policy_.max_entries) {
      std::vector<Clock::time_point> times;
      times.reserve(table.size());
      for (const auto& item : table) times.push_back(item.second.last);
      auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
      std::nth_element(times.begin(), middle, times.end());
      const auto cut = *middle;
      std::erase_if(table, [&](const auto& item) { return item.second.last < cut; });
    }
  }
  Count& c = table[key];
  if (c.failures > 0 && now - c.last >= policy_.forget_after) c.failures = 0;
  ++c.failures;
  c.last = now;
}

std::chrono::milliseconds SignInThrottle::wait_for(const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  return std::max(remaining(accounts_, folded(account), policy_.account_free_tries, now),
                  remaining(addresses_, address, policy_.address_free_tries, now));
}

void SignInThrottle::failed(const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  count_failure(accounts_, folded(account), now);
  count_failure(addresses_, address, now);
}

void SignInThrottle::succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  accounts_.erase(folded(account));
}

void SignInThrottle::set_policy(const ThrottlePolicy& policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

void SignInThrottle::set_clock(std::function<Clock::time_point()> now) {
  std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

std::string throttle_text(std::chrono::milliseconds wait) {
  const long long seconds = std::max<long long>(1, (wait.count() + 999) / 1000);
  return "Muitas tentativas de login sem sucesso. Aguarde " + std::to_string(seconds) +
         (seconds == 1 ? " segundo" : " segundos") + " e tente novamente.";
}

}  // namespace game_service
