// Whole-file downloads with progress events.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

Outcome download_file(CommandContext& ctx);
Outcome download_file_streaming(CommandContext& ctx);

}  // namespace updater::commands
