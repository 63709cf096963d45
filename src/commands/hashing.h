// Whole-file and per-chunk SHA-256 in the host, so verifying a game file does not send its content
// through the bridge.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {path} -> the 64-hex digest of the whole file.
Outcome hash_file(CommandContext& ctx);
// {path, chunks: [[offset, size], ...]} -> per chunk its digest, or {"error": the text read_file_chunk
// would have answered for that chunk}.
Outcome hash_file_chunks(CommandContext& ctx);

}  // namespace updater::commands
