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
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  nlohmann::ordered_json record;
  record["program"] = argc > 0 ? argv[0] : "";
  record["args"] = nlohmann::ordered_json::array();
  for (int i = 1; i < argc; ++i) record["args"].push_back(argv[i]);
  std::error_code ec;
  record["cwd"] = fs::current_path(ec).string();
  record["pid"] = static_cast<long>(::getpid());

  const char* target_env = std::getenv("STAND_IN_RECORD");
  const fs::path target = target_env != nullptr && *target_env != '\0' ? fs::path(target_env) : fs::path("launch-record.json");
  const fs::path partial = target.string() + ".partial-" + std::to_string(::getpid());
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

  if (const char* stay = std::getenv("STAND_IN_STAY_SECONDS"); stay != nullptr) {
    const long seconds = std::strtol(stay, nullptr, 10);
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  return 0;
}
