#include "host/local_watch.h"

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/protocol.h"
#include "support/bridge_harness.h"

namespace updater::test {
namespace {

using namespace std::chrono_literals;

// Probes the test sets, read by the watch's thread.
struct FakeMachine {
  std::mutex mutex;
  std::string stamp = "a";
  std::atomic<bool> game{false};
  std::atomic<int> game_looks{0};
  void set_stamp(std::string s) {
    std::lock_guard lock(mutex);
    stamp = std::move(s);
  }
  LocalWatch::Probes probes() {
    return {[this] {
              std::lock_guard lock(mutex);
              return stamp;
            },
            [this] {
              ++game_looks;
              return game.load();
            }};
  }
};

std::vector<std::string> seen(CollectingSink& sink) {
  std::vector<std::string> out;
  for (const auto& e : sink.events()) out.push_back(e.event + "=" + e.payload.dump());
  return out;
}

TEST(LocalWatch, TellsThePageOnlyOfChanges) {
  CollectingSink sink;
  EventHub hub(sink);
  FakeMachine machine;
  machine.game = true;  // running before the watch starts: its first look tells nobody
  LocalWatch watch(hub, machine.probes(), {5ms, 5ms, 5ms});
  std::this_thread::sleep_for(60ms);
  EXPECT_TRUE(seen(sink).empty());

  machine.set_stamp("b");
  machine.game = false;
  std::this_thread::sleep_for(60ms);
  // Nobody listens for the game yet: it is not looked for, and its end is told once someone does.
  EXPECT_EQ(machine.game_looks, 1);
  hub.page_listener_added(protocol::kGameRunningEvent, 7);
  std::this_thread::sleep_for(60ms);
  machine.game = true;
  std::this_thread::sleep_for(60ms);
  const std::vector<std::string> want = {"accounts-changed=null", "game-running=false", "game-running=true"};
  auto got = seen(sink);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(LocalWatch, AFileWrittenInStepsIsToldOnce) {
  CollectingSink sink;
  EventHub hub(sink);
  FakeMachine machine;
  LocalWatch watch(hub, machine.probes(), {5ms, 1h, 40ms});
  // Truncated, then written a moment later (as another program's plain write does): one change.
  machine.set_stamp("0@1");
  std::this_thread::sleep_for(20ms);
  machine.set_stamp("120@2");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(seen(sink), std::vector<std::string>{"accounts-changed=null"});
}

TEST(LocalWatch, AccountListStampFollowsTheFile) {
  TempProject project;
  const auto stamp = LocalWatch::system_probes().accounts_stamp;
  EXPECT_EQ(stamp(), "");
  std::filesystem::create_directories(project / ".appconfig");
  std::ofstream(project / ".appconfig/accounts.json") << "[]";
  const std::string first = stamp();
  EXPECT_NE(first, "");
  std::this_thread::sleep_for(10ms);
  std::ofstream(project / ".appconfig/accounts.json") << "[{}]";
  EXPECT_NE(stamp(), first);
  std::filesystem::remove(project / ".appconfig/accounts.json");
  EXPECT_EQ(stamp(), "");
}

}  // namespace
}  // namespace updater::test
