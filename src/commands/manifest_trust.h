// The game-files manifest, fetched by the host and checked against the manifest key compiled in before
// the page reads one entry of it.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// GET of `url` (in the HTTP scope) with `headers`, revalidating the copy accepted last time (If-None-Match
// with its ETag; a 304 stands for that copy, checked again). An accepted manifest is read and held for the
// page (manifest_held.h), which gets what it needs to decide without its entries: {status, refused, etag,
// notModified, id, unreadable, version, received, problem, ignored, files}. `refused` is why a 2xx answer
// was not accepted ("Manifesto recusado: ...", also written to the host log); `etag` the tag of the
// manifest answered ("" when the server sends none); `id` names the held manifest (null when none is);
// `unreadable` is the reader's text for a body that is no manifest; `version` the manifest's as sent;
// `received` its entries; `problem` why it cannot be used; `ignored` the [reason, path] of entries left
// out for an unsafe path; `files` the entries kept. A request that got no answer fails with its error text.
Outcome fetch_manifest(CommandContext& ctx);

}  // namespace updater::commands
