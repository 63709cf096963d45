// The player's download controls: one total rate for all game downloads together and their pause. Both
// are kept in ".appconfig/download-controls.json" of the project folder, so that quitting while paused
// (or capped) and opening again finds them as they were left.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// {} -> {bytesPerSecond, paused}: the controls in force (0 = no limit).
Outcome get_download_controls(CommandContext& ctx);

// {bytesPerSecond} -> null: the total rate of the game downloads from now on, transfers under way
// included; 0 lifts the limit.
Outcome set_download_limit(CommandContext& ctx);

// {paused} -> null: paused, the game downloads under way stop at once (each keeps what it received in its
// part file) and new ones wait; resumed, each continues from its part with a range request.
Outcome set_downloads_paused(CommandContext& ctx);

// The saved controls put in force, once per process; every game download calls it before it starts.
void load_download_controls();

// The error of a game download that was paused when the host closed; its part file stays for the next
// start to continue.
inline constexpr const char* kPausedAtCloseText = "Download pausado interrompido: o launcher foi fechado";

// Called as the host closes: paused game downloads stop waiting for a resume that will not come and
// end with kPausedAtCloseText, so their commands finish and the host's exit need not wait for them.
void abandon_paused_downloads();

}  // namespace updater::commands
