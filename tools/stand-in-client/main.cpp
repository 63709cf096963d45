// stand-in-client: a stand-in for the game client (and for any program the launcher starts) that
// records how it was started.
//
// Interface (kept stable; tests and the demo rely on it):
//   - On start it writes one JSON object to the record file:
//       {"program": argv[0], "args": [argv[1], ...], "cwd": "<working directory>", "pid": <process id>}
//     Strings are UTF-8 with invalid bytes replaced by U+FFFD. The file is written to a temporary name
//     beside it and renamed into place, so a reader never sees half a record; a later start replaces it.
//   - Record file: the path in the environment variable STAND_IN_RECORD when set, otherwise
//     "launch-record.json" in the working directory.
//   - STAND_IN_STAY_SECONDS=N keeps the process running for N seconds after writing the record (so a
//     process check can see it); by default it ends at once.
//   - Exit status 0 once the record is written, 1 when it cannot be written.
// Copied to "Velquo/x64/elementclient_64.exe" it plays the game client; copied to "updater.exe" it
// plays a launcher that the update script or the sidecar starts again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "platform/program_args.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  nlohmann::ordered_json record;
  namespace platform = updater::platform;
  const std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  record["program"] = arguments.empty() ? "" : arguments[0];
  record["args"] = nlohmann::ordered_json::array();
  for (std::size_t i = 1; i < arguments.size(); ++i) record["args"].push_back(arguments[i]);
  std::error_code ec;
  record["cwd"] = platform::path_display_text(fs::current_path(ec));
  record["pid"] = platform::current_process_id();

  const auto target_env = platform::environment_variable("STAND_IN_RECORD");
  const fs::path target = target_env && !target_env->empty() ? platform::path_from_utf8(*target_env) : fs::path("launch-record.json");
  fs::path partial = target;
  partial += ".partial-" + std::to_string(platform::current_process_id());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    if (!out) return 1;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    fs::remove(partial, ec);
    return 1;
  }

  if (const auto stay = platform::environment_variable("STAND_IN_STAY_SECONDS")) {
    const long seconds = std::strtol(stay->c_str(), nullptr, 10);
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  return 0;
}
