#include "commands/log.h"

#include "core/host_log.h"

namespace updater::commands {

Outcome log_message(CommandContext& ctx) {
  write_log(ctx.args.str(0));
  return Outcome::null();
}

}  // namespace updater::commands
