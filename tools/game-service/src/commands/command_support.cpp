#include "commands/command_support.h"

#include <algorithm>
#include <charconv>

#include "payments/store_pricing.h"

namespace game_service {

std::optional<std::string> take_option(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      std::string v = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return v;
    }
  }
  return std::nullopt;
}

bool take_flag(Args& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

std::string take_action(Args& args) {
  if (args.empty() || args.front().rfind("-", 0) == 0) return {};
  std::string w = args.front();
  args.erase(args.begin());
  return w;
}

std::string take_word(Args& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      std::string w = args[i];
      args.erase(args.begin() + static_cast<long>(i));
      return w;
    }
  }
  return {};
}

bool wants_help(const Args& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::optional<std::int64_t> parse_positive(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

int usage_error(CommandIo& io, const std::string& command, const std::string& problem) {
  io.err << "game-service " << command << ": " << problem << " (see game-service " << command << " --help)\n";
  return 2;
}

bool no_leftovers(CommandIo& io, const std::string& command, const Args& args) {
  if (args.empty()) return true;
  usage_error(io, command, "unexpected argument " + args.front());
  return false;
}

std::string reais(std::int64_t centavos) { return "R$ " + reais_text(centavos); }

}  // namespace game_service
