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

// {files: [{url, destinationPath, size, hash}], headers, onProgress} -> one entry per file, in order:
// null when it arrived verified as download_verified would have it, else its error text. The files are
// fetched at once (up to 100 at a time) and each verified one takes its place together with the others
// verified about then (one round of syncs and renames); with onProgress, "download-progress" counts the
// bytes of all of them as one transfer. A whole batch of game files costs the page one call instead of
// one each.
// Every report of either command also names a file ("file") with its bytes on disk ("fileDownloaded",
// the part a failed attempt keeps included) and its size ("fileSize").
Outcome download_files_verified(CommandContext& ctx);

}  // namespace updater::commands
