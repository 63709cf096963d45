// The project folder: the game installation and its ".appconfig", which the launcher addresses through
// its working directory. A launcher copied into the game's folder (the way it is shipped on Windows, and
// the way the demo and the tests run it) works in the folder it was started in. An installed launcher
// (a system package: its own folder is not the user's to write) would otherwise work wherever the desktop
// happened to start it, usually the home folder; it works in a per-user folder instead.
#pragma once

#include <filesystem>

namespace updater {

// "game" in the user's data folder of the launcher ($XDG_DATA_HOME/com.updater.dev/game on Linux).
std::filesystem::path per_user_project_folder();

// Makes the per-user folder the working directory when the running program's folder is not writable;
// otherwise leaves the working directory as it is. Reports a failure on standard error and goes on in
// the working directory it has.
void enter_project_folder();

}  // namespace updater
