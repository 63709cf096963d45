// The text of the update script that swaps a versioned launcher executable into place: the Windows
// batch form and its POSIX sh equivalent, as pure functions so both are checked on every platform.
#pragma once

#include <string>
#include <string_view>

namespace updater::commands {

// True when `version` may become part of the file name "updater_{version}_x64_en-US.exe" and of the
// script text: letters, digits, ".", "-", "_" and "+" only, at least one of them.
bool is_safe_script_version(std::string_view version);

// The 15-line batch script: line feeds between lines, none after the last; paths inserted unchanged
// inside the double quotes.
std::string update_batch_text(std::string_view current, std::string_view fresh);

// The same steps for sh: wait two seconds, back up, copy, drop the backup, start the launcher detached,
// delete the new file and the script itself. Paths are single-quoted, so any byte in them stays data.
std::string update_shell_text(std::string_view current, std::string_view fresh);

// `text` as one sh word in single quotes ("it's" becomes 'it'\''s').
std::string shell_single_quote(std::string_view text);

}  // namespace updater::commands
