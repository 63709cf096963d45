// Dispatcher figures: round trips per second of a tiny command, and the latency of `log_message`
// while 100 long commands (5 s sleeps) are in flight, against its latency with nothing in flight.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/command.h"
#include "bridge/dispatcher.h"
#include "bridge/protocol.h"
#include "core/host_log.h"

using namespace updater;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the instant each call settled, by callback id, for the whole run; `wait` blocks on the
// condition variable until that id appears. Entries are never removed, so an id can be waited on
// after it has already settled.
class TimingSink : public BridgeSink {
 public:
  void settle(std::uint32_t fn_id, std::string) override {
    std::lock_guard lock(mutex_);
    done_[fn_id] = Clock::now();
    cv_.notify_all();
  }
  void emit(const std::string&, const std::optional<std::string>&, std::string) override {}
  // Returns the time stamped inside `settle`, not the time this thread woke up. The measured
  // latency therefore leaves out the delay before the waiting thread is scheduled.
  Clock::time_point wait(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_.count(id) > 0; });
    return done_[id];
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::uint32_t, Clock::time_point> done_;
};

Outcome tiny(CommandContext&) { return Outcome::null(); }
Outcome sleeper(CommandContext&) {
  std::this_thread::sleep_for(std::chrono::seconds(5));
  return Outcome::null();
}

// The error id is always `id + 1`. Callers therefore step ids by 2 from an even start, so the
// callback and error ids of different calls never collide.
std::string request(const std::string& cmd, std::uint32_t id, const std::string& key, const std::string& extra = "") {
  return "{\"cmd\":\"" + cmd + "\",\"callback\":" + std::to_string(id) + ",\"error\":" + std::to_string(id + 1) +
         ",\"__invokeKey\":\"" + key + "\"" + extra + "}";
}

// Takes the vector by value so that sorting leaves the caller's samples alone. It uses the lower
// nearest rank: with 200 samples, p 0.99 picks index 197 (0.99 × 199 = 197.01, truncated), and p
// 0.5 picks index 99.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Sends one `log_message` at a time and waits for it to settle before sending the next. The 2 ms
// pause means 200 calls span at least 400 ms.
std::vector<double> log_latencies(Dispatcher& d, TimingSink& sink, const std::string& key, std::uint32_t& next, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t id = next;
    next += 2;
    const auto start = Clock::now();
    d.handle(request("log_message", id, key, ",\"message\":\"bench\""), "main");
    ms.push_back(std::chrono::duration<double, std::milli>(sink.wait(id) - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ms;
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / "updater-bench-dispatcher";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  set_log_echo(nullptr);

  // The dispatcher is built over this table. `tiny` and `sleeper` run as tasks, and `log_message`
  // is the real command taken from the built-in registry.
  const std::vector<CommandSpec> table = {
      {"tiny", {}, RunMode::Task, tiny},
      {"sleeper", {}, RunMode::Task, sleeper},
      *find_command("log_message"),
  };
  TimingSink sink;
  const std::string key = make_invoke_key();
  Dispatcher d(sink, key, &table);
  std::uint32_t next = 2;

  // Round trips: one call in flight at a time.
  const int n = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    const std::uint32_t id = next;
    next += 2;
    d.handle(request("tiny", id, key), "main");
    sink.wait(id);
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("tiny command round trips: %.0f per second (%d calls)\n", n / secs, n);

  // The idle figure is taken before any sleeper starts. The 100 sleepers are then sent without
  // waiting. The busy run lasts about 400 ms plus latencies, well inside their 5 s sleeps, so all
  // of them stay in flight throughout.
  const auto idle = log_latencies(d, sink, key, next, 200);
  for (int i = 0; i < 100; ++i) {
    d.handle(request("sleeper", next, key), "main");
    next += 2;
  }
  const auto busy = log_latencies(d, sink, key, next, 200);
  std::printf("log_message latency, idle:                  p50 %.3f ms  p99 %.3f ms\n", percentile(idle, 0.5), percentile(idle, 0.99));
  std::printf("log_message latency, 100 x 5 s in flight:   p50 %.3f ms  p99 %.3f ms  (target p99 < 10 ms)\n",
              percentile(busy, 0.5), percentile(busy, 0.99));
  std::printf("ratio busy/idle p99: %.2f\n", percentile(busy, 0.99) / percentile(idle, 0.99));
  // Waits for the sleepers to finish before the directory is removed. The working directory is
  // moved off it first.
  d.wait_idle();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
