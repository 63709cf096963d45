/*
 * Answers the free-space command with the platform's byte count for the first path argument, or
 * with the platform's error text.
 */
#include "commands/disk.h"

#include "platform/disk_space.h"

namespace updater::commands {

Outcome get_free_space(CommandContext& ctx) {
  std::uint64_t bytes = 0;
  std::string error;
  if (!platform::free_space(ctx.args.path(0), bytes, error)) return Outcome::error(error);
  return Outcome::value(bytes);
}

}  // namespace updater::commands
