// A command of the table: its name, arguments in extraction order, where it runs and its handler.
#pragma once

#include <string>
#include <vector>

#include "bridge/args.h"
#include "bridge/events.h"
#include "bridge/outcome.h"

namespace updater {

enum class RunMode {
  Inline,  // on the thread that receives messages, before the next message is taken
  Task,    // on a worker thread of the task runner
};

struct CommandContext {
  Args& args;
  EventHub& events;
  const std::string& window_label;  // the window whose page sent the call
};

using CommandHandler = Outcome (*)(CommandContext&);

struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
  RunMode mode;
  CommandHandler handler;
};

// The program's command table, in one place (src/command_table.cpp).
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(const std::string& name);

// Built-in services, reached through the reserved command name.
struct ServiceContext {
  json& message;  // {"cmd": operation, ...arguments}
  EventHub& events;
  const std::string& window_label;
};

using ServiceHandler = Outcome (*)(ServiceContext&);

struct ServiceSpec {
  const char* name;  // "Fs", "Path", "Http", "Event"
  ServiceHandler handler;
};

const std::vector<ServiceSpec>& service_table();

}  // namespace updater
