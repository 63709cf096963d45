// The game-files manifest, fetched by the host and checked against the manifest key compiled in before
// the page reads one entry of it.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// GET of `url` (in the HTTP scope) with `headers`. Answers {status, text, refused}: `text` is the body
// exactly as received, only for a 2xx answer that passed every check; `refused` is why a 2xx answer was
// not accepted ("Manifesto recusado: ...", also written to the host log). A request that got no answer
// fails with its error text.
Outcome fetch_manifest(CommandContext& ctx);

}  // namespace updater::commands
