// Dispatch of page messages: invoke-key check, command look-up, argument extraction, inline or task
// execution, and settling through the sink.
#pragma once

#include <string>
#include <string_view>

#include <vector>

#include "bridge/command.h"
#include "bridge/events.h"
#include "bridge/sink.h"
#include "bridge/task_runner.h"

namespace updater {

class Dispatcher {
 public:
  // `table` defaults to the program's command table; tests may hand in their own.
  Dispatcher(BridgeSink& sink, std::string invoke_key, const std::vector<CommandSpec>* table = nullptr);

  // One message from the page of `window_label`, on the receiving thread, in arrival order.
  void handle(std::string_view message, const std::string& window_label);

  // Waits until every task command has settled.
  void wait_idle() { runner_.wait_idle(); }

  EventHub& events() { return events_; }

 private:
  BridgeSink& sink_;
  std::string invoke_key_;
  const std::vector<CommandSpec>& table_;
  EventHub events_;
  TaskRunner runner_;
};

// A fresh random invoke key for one run.
std::string make_invoke_key();

}  // namespace updater
