// A game file patched chunk by chunk in one call: the changed chunks fetched with range requests and
// checked, written into a neighbour copy, the whole copy verified, then renamed over the file.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {path, size, hash, chunks: [[offset, size, hash, url], ...], headers} ->
// {"chunks": [received digest per chunk fetched, in order], "finalHash": digest of the patched copy or
// null, "error": null or the text of the step that failed}. The file itself changes only by the final
// rename, and only when the copy has exactly `size` bytes hashing to `hash`; on any failure the copy is
// removed and the file stays as it was.
Outcome patch_file(CommandContext& ctx);

}  // namespace updater::commands
