// The built-in services the page reaches through the reserved command name.
#pragma once

#include "bridge/command.h"

namespace updater::services {

Outcome fs(ServiceContext& ctx);     // readTextFile, writeFile, createDir
Outcome path(ServiceContext& ctx);   // join
Outcome event(ServiceContext& ctx);  // listen, unlisten, emit
Outcome http(ServiceContext& ctx);   // createClient, httpRequest, dropClient

}  // namespace updater::services
