#pragma once
// Where a manifest sends every launcher, checked before it is published: each address under one of the
// launcher's game file hosts (--file-hosts, UPDATER_FILE_HOSTS of the launcher build), and each file
// under /files/ of those hosts present in this service's files folder with the manifest's size (unless that
// folder is empty: the files are elsewhere). Without --file-hosts nothing is checked. A manifest that fails would
// be published and then fail on every player's machine.
#include <string>
#include <string_view>

#include "settings.h"

namespace game_service {

// Empty when the manifest (already validated) passes; otherwise a Portuguese text for the operator with
// the first problem and how many there are.
std::string check_manifest_files(std::string_view manifest_text, const Settings& settings);

}  // namespace game_service
