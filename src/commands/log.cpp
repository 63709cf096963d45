#include "commands/log.h"

#include <string_view>
#include <vector>

#include "core/host_log.h"

namespace updater::commands {

Outcome log_message(CommandContext& ctx) {
  write_log(ctx.args.str(0));
  return Outcome::null();
}

// Lines the page queued while its previous call was under way, written in their order with one write.
Outcome log_messages(CommandContext& ctx) {
  const auto& messages = ctx.args.strings(0);
  write_log_lines(std::vector<std::string_view>(messages.begin(), messages.end()));
  return Outcome::null();
}

}  // namespace updater::commands
