// The host log: ".appconfig/updater.log" under the current working directory, one line per message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace updater {

// "[{seconds}] {message}\n"; seconds before 1970 are written as 0. The message's control characters
// are escaped ("\n", "\r", "\t", "\u001b", ...; also C1 controls and U+2028/U+2029), so every message is
// exactly one line; other characters, the backslash included, are written as they are.
std::string format_log_line(std::int64_t seconds_since_epoch, std::string_view message);

// Path of the log file for a project folder.
std::filesystem::path log_file_path(const std::filesystem::path& project_dir);

// The log's file name in ".appconfig" ("updater.log" unless changed). The sidecar keeps its own file,
// which the launcher it restarts does not delete at start; `name` must outlive every later write.
void set_log_file_name(const char* name);

// Every line reaches the file before write_log returns, nothing waiting: for a program whose few lines
// each mark a step that a kill or a power cut may follow (the sidecar swapping the launcher).
void set_log_written_at_once(bool at_once);

// Appends one line and copies the trimmed line to standard output. Never fails towards its caller.
// Lines of all writers wait together for a moment (at most 100 ms, or until 64 KiB wait) and reach the
// file in the order written with one append (folder created, file opened and closed per append).
void write_log(std::string_view message);

// The messages' lines in order (all with the same time), as write_log would one by one.
void write_log_lines(std::span<const std::string_view> messages);

// Writes the lines still waiting, before this returns. The bridge calls it before it answers a command,
// and the process's ends (exit_process, the return from main) call it.
void flush_log();

// Where the trimmed copy of each line goes (standard output by default; nullptr for nowhere). Programs that
// speak a protocol on standard output move it aside.
void set_log_echo(std::FILE* stream);

// Removes the log of the current working directory; failures are ignored.
void delete_log();

}  // namespace updater
