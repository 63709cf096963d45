#pragma once
// What every operator command shares: its streams, and taking its own options out of the arguments that
// the settings left over.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "settings.h"
#include "stores/operator_audit.h"

namespace game_service {

struct CommandIo {
  std::istream& in = std::cin;
  std::ostream& out = std::cout;
  std::ostream& err = std::cerr;
};

using Args = std::vector<std::string>;

// "--name value" taken out of `args`; nullopt when absent.
std::optional<std::string> take_option(Args& args, const std::string& name);
// "--name" taken out of `args`.
bool take_flag(Args& args, const std::string& name);
// The first argument when it is not an option (the action of "players list"), taken out; empty otherwise.
std::string take_action(Args& args);
// The first argument that is not an option, taken out; empty when none. Take the options first: their
// values are words too.
std::string take_word(Args& args);
bool wants_help(const Args& args);
// A positive decimal id, or nullopt.
std::optional<std::int64_t> parse_positive(const std::string& text);

// Writes "game-service <command>: <problem>" and a pointer to --help; returns the usage error status (2).
int usage_error(CommandIo& io, const std::string& command, const std::string& problem);
// Anything left over is a mistake the operator should hear about rather than have ignored.
bool no_leftovers(CommandIo& io, const std::string& command, const Args& args);

// A moment for --until: a span from now ("30m", "12h", "7d") or a time with its zone
// ("2026-12-31T23:59Z", "2026-12-31T20:59:00-03:00"), as the service's ISO 8601 UTC text; nullopt when it
// is neither. Whether it lies in the future is the caller's to check.
std::optional<std::string> parse_moment(const std::string& text);

// Who makes a change and why, for the audit record: the operator's name from --by NAME, else
// GAME_SERVICE_OPERATOR, else the login that ran sudo (SUDO_USER), else the login (LOGNAME, USER, the
// account running the command); the reason from --reason. Nullopt after a usage error (no name, or no
// reason where `reason_required`).
std::optional<Actor> take_actor(CommandIo& io, const std::string& command, Args& args, bool reason_required);

// Columns as wide as their widest cell (counted in characters, not bytes), two spaces apart, so that no
// value runs into the next one whatever its length.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void print(std::ostream& out) const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

// "R$ 19.99".
std::string reais(std::int64_t centavos);

}  // namespace game_service
