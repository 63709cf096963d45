/*
 * Forwards events to the sink as JSON text. It keeps two registries under one mutex: host
 * callbacks by event name, and the page listener ids for each event name, which page_listens
 * consults.
 */
#include "bridge/events.h"

namespace updater {

namespace {
std::string dump(const json& v) {
  // Invalid UTF-8 in the payload is replaced instead of making dump throw.
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace

void EventHub::emit_to(const std::string& window_label, const std::string& event, const json& payload) {
  sink_.emit(event, window_label, dump(payload));
}

void EventHub::emit_progress_to(const std::string& window_label, const std::string& event, const json& payload,
                                bool last, const std::string& transfer) {
  sink_.emit_progress(event, window_label, dump(payload), last, transfer);
}

void EventHub::emit_all(const std::string& event, const json& payload) {
  sink_.emit(event, std::nullopt, dump(payload));
  // Matching listeners are copied under the lock and called after it is released, so a listener
  // may call listen_host or emit_all without deadlocking. One added during these calls is not
  // called for this emission.
  std::vector<HostListener> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, fn] : host_listeners_) {
      if (name == event) matching.push_back(fn);
    }
  }
  for (const auto& fn : matching) fn(payload);
}

void EventHub::listen_host(const std::string& event, HostListener fn) {
  std::lock_guard lock(mutex_);
  host_listeners_.emplace_back(event, std::move(fn));
}

void EventHub::page_listener_added(const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Ids are kept in a set, so registering the same id twice counts once.
  page_listeners_[event].insert(id);
}

void EventHub::page_listener_removed(const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = page_listeners_.find(event);
  if (it == page_listeners_.end()) return;
  it->second.erase(id);
  // An emptied set is erased, because page_listens checks only whether the name is present.
  if (it->second.empty()) page_listeners_.erase(it);
}

bool EventHub::page_listens(const std::string& event) {
  std::lock_guard lock(mutex_);
  return page_listeners_.contains(event);
}

}  // namespace updater
