// What the host watches for the page, so that a screen waiting for a change asks the host nothing: the
// game-account list file and whether the game client runs. Each is looked at on a timer of the host's
// own, and the page hears of it only when it changed: "accounts-changed" (payload null) when the file
// was written, created or removed, and "game-running" (payload true or false) when the game client
// started or ended; the game is looked for only while a page listens. A page listening for them reads
// the current state once itself, then waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/events.h"

namespace updater {

class LocalWatch {
 public:
  struct Probes {
    // A text that changes whenever the account list file does ("" while it is missing).
    std::function<std::string()> accounts_stamp;
    std::function<bool()> game_running;
  };
  struct Intervals {
    std::chrono::milliseconds accounts{1000};
    std::chrono::milliseconds game{2000};
    // A changed stamp is told once it holds still this long: another program writing the file in
    // steps (truncate, then write) would otherwise be told twice, the page reading it half-written.
    std::chrono::milliseconds settle{100};
  };

  // The probes of this machine: the project folder's account list and the game client's process name.
  static Probes system_probes();

  // Takes the first look at once, without telling anyone, and starts the timer's thread.
  LocalWatch(EventHub& events, Probes probes, Intervals intervals);
  explicit LocalWatch(EventHub& events) : LocalWatch(events, system_probes(), Intervals{}) {}
  ~LocalWatch();
  LocalWatch(const LocalWatch&) = delete;
  LocalWatch& operator=(const LocalWatch&) = delete;

 private:
  void run();
  // The account list's stamp once it holds still (a few settle looks at most); "" when stopping.
  std::string settled_accounts_stamp(std::string stamp);

  EventHub& events_;
  Probes probes_;
  Intervals intervals_;
  std::string accounts_;
  bool game_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace updater
