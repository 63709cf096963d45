// Events: host-side emission to the page, and the host's own listeners for events the UI emits
// without a window label.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/outcome.h"
#include "bridge/sink.h"

namespace updater {

class EventHub {
 public:
  using HostListener = std::function<void(const json& payload)>;

  explicit EventHub(BridgeSink& sink) : sink_(sink) {}

  // To the listeners of one window.
  void emit_to(const std::string& window_label, const std::string& event, const json& payload);
  // A transfer's progress report to one window; see BridgeSink::emit_progress.
  void emit_progress_to(const std::string& window_label, const std::string& event, const json& payload, bool last,
                        const std::string& transfer = {});
  // To every page listener and every host listener of the event.
  void emit_all(const std::string& event, const json& payload);

  // Host listeners stay for the whole run.
  void listen_host(const std::string& event, HostListener fn);

  // Page listeners as the Event service registers and removes them, so that the host can leave undone
  // what nobody listens for. A document that is replaced drops its listeners without removing them, so
  // this may say yes when nobody listens any more; never no while someone does.
  void page_listener_added(const std::string& event, std::uint64_t id);
  void page_listener_removed(const std::string& event, std::uint64_t id);
  bool page_listens(const std::string& event);

  BridgeSink& sink() { return sink_; }

 private:
  BridgeSink& sink_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, HostListener>> host_listeners_;
  std::map<std::string, std::set<std::uint64_t>> page_listeners_;
};

}  // namespace updater
