// Drives the real dispatcher and command table in-process, with a project folder of its own.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "platform/path_display.h"

namespace updater::test {

// A fresh temporary folder made the current working directory for the test's life.
class TempProject {
 public:
  TempProject();
  ~TempProject();
  const std::filesystem::path& dir() const { return dir_; }
  // `rel` is UTF-8, as the page's paths are.
  std::filesystem::path operator/(const std::string& rel) const { return dir_ / platform::path_from_utf8(rel); }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

struct Settlement {
  bool ok = false;
  json value;         // the result when ok
  std::string error;  // the error text otherwise
};

struct EmittedEvent {
  std::string event;
  std::optional<std::string> window_label;
  json payload;
};

class CollectingSink : public BridgeSink {
 public:
  void settle(std::uint32_t fn_id, std::string json_value) override;
  void emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) override;
  void diagnostic(std::string_view line) override;
  void add_listener(const std::string& event, std::uint64_t id, const std::optional<std::string>& window_label,
                    std::uint32_t handler) override;
  void remove_listener(const std::string& event, std::uint64_t id) override;

  // Waits up to `timeout` for `ok_id` or `err_id` to be settled; gives the id that was and its JSON text.
  bool wait_either(std::uint32_t ok_id, std::uint32_t err_id, std::chrono::milliseconds timeout, std::uint32_t& which,
                   std::string& json_text);
  bool settled(std::uint32_t fn_id);
  std::vector<EmittedEvent> events();
  std::vector<std::string> diagnostics();
  // Listener registrations as "+event#id@label>handler" and removals as "-event#id", in call order.
  std::vector<std::string> listener_calls();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::uint32_t, std::string> settled_;
  std::vector<EmittedEvent> events_;
  std::vector<std::string> diagnostics_;
  std::vector<std::string> listener_calls_;
};

class BridgeHarness {
 public:
  explicit BridgeHarness(const std::vector<CommandSpec>* table = nullptr);
  ~BridgeHarness();

  // Sends a call and waits for it to settle (ok ids are even, error ids odd).
  Settlement call(const std::string& cmd, const json& args = json::object(),
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends a call without waiting; returns its callback id (error id is +1).
  std::uint32_t send(const std::string& cmd, const json& args = json::object());
  // Sends raw message text as the page would (the invoke key must be in it to be heard).
  void send_raw(const std::string& text) { dispatcher_.handle(text, "main"); }
  Settlement wait(std::uint32_t callback_id, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  const std::string& key() const { return key_; }
  CollectingSink& sink() { return sink_; }
  Dispatcher& dispatcher() { return dispatcher_; }

 private:
  CollectingSink sink_;
  std::string key_;
  Dispatcher dispatcher_;
  std::uint32_t next_id_ = 2;
};

// Whole content of a file, or "" when missing.
std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& text);

// The JSON document in `p` once it exists and parses, or null after `timeout`. On Windows a file that
// another process has just renamed into place can refuse a reader for a moment (its handle still
// holds delete access), so existing is not yet readable.
json wait_for_json(const std::filesystem::path& p, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace updater::test
