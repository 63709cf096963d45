// updater-bridge: drives the host's command table without a window.
//
// Reads request objects as JSON lines on standard input ({"cmd", "callback", "error", ...arguments};
// the invoke key is added here) with the working directory as the project folder, and prints every
// settlement and every emitted event as a JSON line on standard output:
//   {"kind":"settle","fn":<callback or error id>,"value":<JSON>}
//   {"kind":"event","event":<name>,"windowLabel":<label or null>,"payload":<JSON>}
// At the end of its input it waits for the calls under way to settle, then exits. Host log lines are
// echoed to standard error.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "bridge/dispatcher.h"
#include "bridge/protocol.h"
#include "commands/download_controls.h"
#include "core/host_log.h"
#include "host/host_listeners.h"
#include "host/update_check.h"

namespace {

class StdoutSink : public updater::BridgeSink {
 public:
  void settle(std::uint32_t fn_id, std::string json_value) override {
    std::string line = "{\"kind\":\"settle\",\"fn\":" + std::to_string(fn_id) + ",\"value\":";
    line += json_value;
    line += "}\n";
    write(line);
  }
  void emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) override {
    updater::json head = {{"kind", "event"}, {"event", event}, {"windowLabel", window_label ? updater::json(*window_label) : updater::json()}};
    std::string line = head.dump();
    line.pop_back();
    line += ",\"payload\":" + payload_json + "}\n";
    write(line);
  }

 private:
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  std::mutex mutex_;
};

}  // namespace

int main() {
  updater::set_log_echo(stderr);
  StdoutSink sink;
  const std::string key = updater::make_invoke_key();
  updater::Dispatcher dispatcher(sink, key);
  updater::register_host_listeners(dispatcher.events());

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    // Add the invoke key as the page script would; a request that already names one keeps it, so a
    // wrong key can be tried on purpose.
    const auto open = line.find('{');
    if (open != std::string::npos && line.find(std::string("\"") + updater::protocol::kInvokeKey + "\"") == std::string::npos) {
      const auto next = line.find_first_not_of(" \t\r", open + 1);
      const bool empty = next != std::string::npos && line[next] == '}';
      line.insert(open + 1, std::string("\"") + updater::protocol::kInvokeKey + "\":\"" + key + "\"" + (empty ? "" : ","));
    }
    dispatcher.handle(line, "main");
  }
  // Input ended: paused downloads end now (their parts kept) instead of waiting for a resume.
  updater::commands::abandon_paused_downloads();
  dispatcher.wait_idle();
  // Update checks answer from threads of their own.
  updater::update_check::wait_for_checks();
  return 0;
}
