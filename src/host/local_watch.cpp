#include "host/local_watch.h"

#include <filesystem>

#include "bridge/protocol.h"
#include "commands/accounts.h"
#include "commands/game.h"
#include "platform/process.h"

namespace updater {

namespace fs = std::filesystem;

LocalWatch::Probes LocalWatch::system_probes() {
  Probes probes;
  probes.accounts_stamp = [] {
    std::error_code ec;
    const fs::path file = commands::accounts_file(fs::current_path(ec));
    const auto size = fs::file_size(file, ec);
    if (ec) return std::string();
    const auto written = fs::last_write_time(file, ec);
    if (ec) return std::string();
    return std::to_string(size) + "@" + std::to_string(written.time_since_epoch().count());
  };
  probes.game_running = [] { return platform::any_running_image(commands::is_game_image); };
  return probes;
}

LocalWatch::LocalWatch(EventHub& events, Probes probes, Intervals intervals)
    : events_(events), probes_(std::move(probes)), intervals_(intervals) {
  accounts_ = probes_.accounts_stamp();
  game_ = probes_.game_running();
  thread_ = std::thread([this] { run(); });
}

LocalWatch::~LocalWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::string LocalWatch::settled_accounts_stamp(std::string stamp) {
  constexpr int kSettleLooks = 5;
  for (int look = 0; look < kSettleLooks; ++look) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, intervals_.settle, [this] { return stopping_; })) return stamp;
    }
    std::string again = probes_.accounts_stamp();
    if (again == stamp) break;
    stamp = std::move(again);
  }
  return stamp;
}

void LocalWatch::run() {
  using Clock = std::chrono::steady_clock;
  auto next_accounts = Clock::now() + intervals_.accounts;
  auto next_game = Clock::now() + intervals_.game;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (wake_.wait_until(lock, std::min(next_accounts, next_game), [this] { return stopping_; })) break;
    lock.unlock();
    const auto now = Clock::now();
    if (now >= next_accounts) {
      next_accounts = now + intervals_.accounts;
      if (std::string stamp = probes_.accounts_stamp(); stamp != accounts_) {
        stamp = settled_accounts_stamp(std::move(stamp));
        // A write that ended where it started (or was undone while settling) changed nothing.
        if (stamp != accounts_) {
          accounts_ = std::move(stamp);
          events_.emit_all(protocol::kAccountsChangedEvent, nullptr);
        }
      }
    }
    // The process walk is the costly look (a couple of milliseconds of CPU): skipped while no page
    // listens. The state before such a gap stays the one compared with, so a change during it is still
    // told (at worst once more than needed: a page that starts listening reads the state itself).
    if (now >= next_game) {
      next_game = now + intervals_.game;
      if (events_.page_listens(protocol::kGameRunningEvent)) {
        if (const bool running = probes_.game_running(); running != game_) {
          game_ = running;
          events_.emit_all(protocol::kGameRunningEvent, running);
        }
      }
    }
    lock.lock();
  }
}

}  // namespace updater
