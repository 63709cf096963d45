// Many manifest entries checked against the disk in one call, hashed on worker threads.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {files: [{path, size, hash, chunks: [[offset, size, hash], ...]}, ...]} -> per file, in order,
// {"exists": bool, "size": length on disk or null, "hash": digest of the whole file or null,
//  "modified": [{"index": i, "hash": digest} or {"index": i, "error": text read_file_chunk would give}]}.
// A missing file is {"exists": false, "size": null, "hash": null, "modified": []}. Each file is read once
// (its chunks and its whole digest in the same pass when the chunks follow one another from offset 0).
// When they run from 0 to exactly the file's end and all match, the whole digest is the entry's `hash`
// without hashing the bytes a second time; otherwise it is computed (a second read for such a file).
// Files are checked several at once, one per core; a large file's chunks are split in segments checked
// at once as well, so a few archives keep every core busy.
// Long checks report "check-progress" {files, bytes} (done so far) to the calling window.
Outcome check_files(CommandContext& ctx);

}  // namespace updater::commands
