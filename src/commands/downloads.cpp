#include "commands/downloads.h"

namespace updater::commands {

Outcome download_file(CommandContext&) { return Outcome::error("download_file is not available yet"); }
Outcome download_file_streaming(CommandContext&) { return Outcome::error("download_file_streaming is not available yet"); }

}  // namespace updater::commands
