// Running a program to its end from a test: for commands that end the process, and for the tools.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace updater::test {

struct ChildResult {
  int exit_status = -1;  // -1 when killed by a signal or not started
  std::string out;       // standard output
};

// Runs `program` with `args` in `cwd`, feeding `input` on standard input, with `env` added to (or
// replacing in) the test's environment. Standard error goes to the test's own. A child still running
// after `timeout` is killed.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::string& input = {},
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      std::chrono::seconds timeout = std::chrono::seconds(60));

// Polls until `path` exists (true) or `timeout` passes (false).
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace updater::test
