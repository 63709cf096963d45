// The game-files manifest, fetched by the host and checked against the manifest key compiled in before
// the page reads one entry of it.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// GET of `url` (in the HTTP scope) with `headers`, revalidating the copy accepted last time (If-None-Match
// with its ETag; a 304 stands for that copy, checked again). Answers {status, text, refused, etag,
// notModified}: `text` is the body exactly as received (decoded), only for a 2xx answer that passed every
// check, and null as well when the server said the manifest is unchanged and `etag`, the tag of the copy
// the page holds, names it; `refused` is why a 2xx answer was not accepted ("Manifesto recusado: ...",
// also written to the host log); `etag` is the tag of the manifest answered ("" when the server sends
// none). A request that got no answer fails with its error text.
Outcome fetch_manifest(CommandContext& ctx);

}  // namespace updater::commands
