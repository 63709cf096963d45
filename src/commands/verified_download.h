// A game file downloaded whole and verified before it takes its place.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {url, destinationPath, headers, size, hash, onProgress} -> null once the file at destinationPath has
// exactly `size` bytes hashing to `hash`. The body lands in "{destinationPath}.part" and is hashed as
// it is written; only a match is renamed into place. A part left by an earlier attempt is continued
// with a Range request when the server answers ranges. Errors: the download texts, the size text, the
// hash text, or one starting with kDiskFullText.
Outcome download_verified(CommandContext& ctx);

}  // namespace updater::commands
