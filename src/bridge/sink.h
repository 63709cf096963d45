// Where the bridge delivers what it produces: settlements and events for the page, diagnostics.
// The window shell marshals these onto its main thread; the headless driver prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

class BridgeSink {
 public:
  virtual ~BridgeSink() = default;

  // Calls the page function "_" + fn_id with a JSON value. Any thread; delivered in call order.
  virtual void settle(std::uint32_t fn_id, std::string json_value) = 0;

  // Hands an event to the page's listeners: those of one window, or every listener when `window_label`
  // is empty. Any thread.
  virtual void emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) = 0;

  // A progress report of a transfer (a download, a hashing job). A page may be handed only some of
  // them, thinned to what it can show, but always the newest, and the `last` one of a transfer at once
  // unless many end together; by default every report goes out as an event. Reports that name a
  // `transfer` are thinned apart from the others of the event: the newest of each such transfer
  // arrives, and its `last` one goes at once and ends it.
  virtual void emit_progress(const std::string& event, const std::optional<std::string>& window_label,
                             std::string payload_json, bool last, const std::string& transfer = {}) {
    (void)last, (void)transfer;
    emit(event, window_label, std::move(payload_json));
  }

  // Registers or removes a page listener in the page's registry (the Event service). Any thread.
  virtual void add_listener(const std::string& event, std::uint64_t id, const std::optional<std::string>& window_label,
                            std::uint32_t handler) {
    (void)event, (void)id, (void)window_label, (void)handler;
  }
  virtual void remove_listener(const std::string& event, std::uint64_t id) { (void)event, (void)id; }

  // The host's diagnostic output (not the host log).
  virtual void diagnostic(std::string_view line);
};

}  // namespace updater
