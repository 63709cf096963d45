// A game file rebuilt from what the installation already holds: the local copy cut with the
// publisher's content-defined chunker, the chunks it lacks read from the file's fine index, and only the
// bytes found nowhere locally fetched, in a few range requests (src/patch/).
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {path, source, size, hash, chunks: [[offset, size, hash], ...], index: {url, size, hash} or null, url,
//  headers, onProgress} -> {"localBytes", "networkBytes", "indexBytes", "requests", "error": null or text}.
// The new file is built in "{path}.patch" from `source` (usually `path` itself; another installed file
// when the file moved) and the file server at `url`, checked chunk by chunk and whole, and renamed over
// `path` only when it has exactly `size` bytes hashing to `hash`. Without an index only whole manifest
// chunks are looked for. An error (an index that does not match the manifest, a range answered wrongly,
// a whole download that would cost less) leaves `path` as it was, for the caller to fetch whole.
Outcome patch_file_delta(CommandContext& ctx);

}  // namespace updater::commands
