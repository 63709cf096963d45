// The sidecar's own dealings with launcher programs: asking a release for its version before it is put
// in place, and starting a launcher while watching that it stays up.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace updater::service {

struct VersionAnswer {
  bool answered = false;
  std::string version;  // from the line "updater <version>"
  std::string problem;  // why there is no version: did not start, failed, timed out, said something else
};

// A launcher's reply to --version is one line, "updater <version>"; anything else is no answer.
VersionAnswer read_version_output(std::string output);

// Longest reply to --version that is read; a program that says more is not a launcher.
inline constexpr std::size_t kMaxVersionOutput = 4096;

// Runs `program --version` in `working_dir` (no standard input, output read up to a small limit) and
// reads its one line. A program still running after `limit` is killed.
VersionAnswer ask_version(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                          std::chrono::milliseconds limit);

#ifndef _WIN32
struct ProgramOutput {
  std::string output;   // what it wrote to standard output, when `problem` is empty
  std::string problem;  // did not start, failed, timed out, said more than kMaxVersionOutput
};

// Runs `program` with `args` as ask_version does and returns its standard output. The release tool reads
// a launcher's `--version --verbose` this way; only Linux programs are asked (a Windows program is read).
ProgramOutput read_program_output(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& working_dir, std::chrono::milliseconds limit);
#endif

struct StartWatch {
  std::error_code start_error;  // the program could not be started at all
  std::string died;             // "" while it runs (or ended normally); otherwise how it ended
};

// Starts `program` without arguments in `working_dir`, in a session of its own with no standard streams,
// and watches it for `watch`: a launcher that ends within that time with a non-zero status or a signal
// did not start. A normal end (status 0) is a launcher that was closed or handed over, not a failure.
// After the watch the program goes on by itself.
StartWatch start_and_watch(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                           std::chrono::milliseconds watch);

}  // namespace updater::service
