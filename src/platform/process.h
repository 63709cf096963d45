// Processes: starting programs detached, the running processes' image names, the running executable,
// the user's temporary folder and ending the process.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace updater::platform {

// Starts `program` with `args` (not counting the program itself) in `working_dir`, never through a
// command interpreter. The new process is detached: it is not waited for, no handle is kept, it outlives
// the caller and leaves no zombie behind. Returns the system error of a failed start (a missing program
// gives "No such file or directory"), or an empty error code once the program runs.
std::error_code start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& working_dir);

// Starts `program` the way the desktop opens it (on Windows the shell's execute facility, so that a
// program that asks for elevation gets the consent prompt), with `args` quoted by the Windows
// command-line rules, in `working_dir`, in a normal window; detached like start_detached. Linux has no
// such facility: there it is start_detached.
std::error_code shell_start(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& working_dir);

// Calls `visit` with the image name (file name of the program, such as "elementclient_64.exe") of every
// running process that has one, until `visit` returns true. Returns whether it did.
bool any_running_image(const std::function<bool(std::string_view image_name)>& visit);

// Image names of all running processes (for diagnostics and tests).
std::vector<std::string> running_image_names();

// True while some process runs the program file at `program` (compared after resolving links).
bool program_is_running(const std::filesystem::path& program);

// Full path of the running executable; sets `ec` when the system cannot tell it.
std::filesystem::path current_exe_path(std::error_code& ec);

// The user's temporary folder as the system names it.
std::filesystem::path temp_dir();

// File name of a program beside the launcher: "name.exe" on Windows, "name" elsewhere.
std::string executable_file_name(std::string_view base_name);

// Ends the process at once with `status`; nothing is waited for.
[[noreturn]] void exit_process(int status);

}  // namespace updater::platform

namespace updater::platform {

// Lets a copied program file be started (owner, group and others may execute it where they may read
// it). Windows needs nothing for that; failures are ignored.
void mark_executable(const std::filesystem::path& program);

}  // namespace updater::platform

namespace updater::platform {

// The command language of the update script on this system.
enum class ScriptLanguage {
  Batch,       // run by cmd in its own minimised console window
  PosixShell,  // run by /bin/sh, detached
};
ScriptLanguage native_script_language();

// Starts `script` in its own detached interpreter process, in `working_dir`.
std::error_code start_script(const std::filesystem::path& script, const std::filesystem::path& working_dir);

}  // namespace updater::platform

namespace updater::platform {

// The system's identifier of the calling process.
long current_process_id();

}  // namespace updater::platform
