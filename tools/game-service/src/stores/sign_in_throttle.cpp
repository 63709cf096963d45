#include "stores/sign_in_throttle.h"

#include <algorithm>
#include <cctype>

namespace game_service {
namespace {

// Names are unique without regard to case, so "Alice" and "alice" share one count.
std::string folded(const std::string& name) {
  std::string out = name;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::int64_t remaining_ms(const ThrottlePolicy& policy, std::int64_t failures, std::int64_t last_ms, int free_tries,
                          std::int64_t now_ms) {
  if (now_ms - last_ms >= policy.forget_after.count() || failures < free_tries) return 0;
  // first_wait after the last free try, doubling with each failure after it.
  const auto doublings = std::min<std::int64_t>(failures - free_tries, 30);
  const auto wait = std::min(policy.first_wait.count() * (std::int64_t{1} << doublings), policy.max_wait.count());
  return std::max<std::int64_t>(last_ms + wait - now_ms, 0);
}

// One statement, so that failures counted at once by several instances all count. A count whose last
// failure is forget_after old starts over at this one.
constexpr const char* kCountFailure =
    "INSERT INTO sign_in_failures (kind, key, failures, last_failure_ms) VALUES (?1, ?2, 1, ?3) "
    "ON CONFLICT (kind, key) DO UPDATE SET "
    "failures = CASE WHEN ?3 - sign_in_failures.last_failure_ms >= ?4 THEN 1 ELSE sign_in_failures.failures + 1 END, "
    "last_failure_ms = ?3";

}  // namespace

std::pair<ThrottlePolicy, std::int64_t> SignInThrottle::policy_and_now() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(now_().time_since_epoch()).count();
  return {policy_, now};
}

std::chrono::milliseconds SignInThrottle::wait_for(const std::string& account, const std::string& address) {
  const auto [policy, now] = policy_and_now();
  auto conn = db_.lease();
  auto q = conn->prepare(
      "SELECT kind, failures, last_failure_ms FROM sign_in_failures "
      "WHERE (kind = 'account' AND key = ?1) OR (kind = 'address' AND key = ?2)");
  q.bind(1, folded(account)).bind(2, address);
  std::int64_t wait = 0;
  while (q.step()) {
    const int free_tries = q.text(0) == "account" ? policy.account_free_tries : policy.address_free_tries;
    wait = std::max(wait, remaining_ms(policy, q.integer(1), q.integer(2), free_tries, now));
  }
  return std::chrono::milliseconds(wait);
}

void SignInThrottle::failed(const std::string& account, const std::string& address) {
  const auto [policy, now] = policy_and_now();
  auto conn = db_.lease();
  // Forgotten counts go here rather than on a timer: the index on the time makes it a short range delete,
  // and a flood of made-up names or addresses cannot outgrow forget_after's worth of failures.
  conn->prepare("DELETE FROM sign_in_failures WHERE last_failure_ms <= ?1")
      .bind(1, now - policy.forget_after.count())
      .run();
  for (const auto& [kind, key] : {std::pair<const char*, std::string>{"account", folded(account)}, {"address", address}})
    conn->prepare(kCountFailure).bind(1, kind).bind(2, key).bind(3, now).bind(4, std::int64_t{policy.forget_after.count()}).run();
}

void SignInThrottle::succeeded(const std::string& account) {
  auto conn = db_.lease();
  conn->prepare("DELETE FROM sign_in_failures WHERE kind = 'account' AND key = ?1").bind(1, folded(account)).run();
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
