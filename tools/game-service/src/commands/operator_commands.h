#pragma once
// The operator's sub-commands of the service's binary (players, sessions, orders, prizes, audit,
// catalogue, manifest, backup, restore). Each opens the database on a connection of its own and may run
// beside a running service: the service reads what it keeps from the database, so the change takes
// effect there at once.
#include <optional>
#include <string>

#include "commands/command_support.h"

namespace game_service {

// Runs `name` with the arguments the settings left over; nullopt when `name` is no operator command.
// Returns the exit status: 0 done, 1 failed, 2 wrong usage.
std::optional<int> run_operator_command(const Settings& settings, const std::string& name, Args args, CommandIo& io);

// One line per command, for the service's --help.
std::string operator_commands_summary();

}  // namespace game_service
