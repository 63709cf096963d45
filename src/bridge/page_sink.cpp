/*
 * Turns settlements, events and listener changes into guarded calls on the page's window.__HOST__
 * or its numbered callback globals, and queues them under one lock for the window thread. The
 * first script after a drain calls wake(), and take_script drains the queue. Progress events pass
 * through the throttle first. The events it holds back return through schedule_flush and
 * flush_progress and join the same queue behind what already waits.
 */
#include "bridge/page_sink.h"

#include <algorithm>

#include "bridge/outcome.h"

namespace updater {

namespace {

std::string quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string label_js(const std::optional<std::string>& label) {
  return label ? quoted(*label) : "null";
}

std::string event_script(const std::string& event, const std::optional<std::string>& window_label,
                         const std::string& payload_json) {
  return "window.__HOST__&&window.__HOST__.dispatchEvent(" + quoted(event) + "," + label_js(window_label) + "," +
         payload_json + ");";
}

}  // namespace

void PageSink::settle(std::uint32_t fn_id, std::string json_value) {
  // fn_id 7 gives window["_7"]&&window["_7"](value);, which does nothing when the page has no such
  // callback. The extra 16 reserved bytes cover the fixed punctuation.
  const std::string name = "window[\"_" + std::to_string(fn_id) + "\"]";
  std::string script;
  script.reserve(json_value.size() + 2 * name.size() + 16);
  script += name;
  script += "&&";
  script += name;
  script += "(";
  script += json_value;
  script += ");";
  post(std::move(script));
}

void PageSink::emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) {
  post(event_script(event, window_label, payload_json));
}

void PageSink::emit_progress(const std::string& event, const std::optional<std::string>& window_label,
                             std::string payload_json, bool last, const std::string& transfer) {
  std::string script = event_script(event, window_label, payload_json);
  // Event p with no label and transfer t1 gives the key p, newline, null, newline, t1, so each
  // window and each named transfer is throttled apart.
  const std::string stream = event + '\n' + label_js(window_label) + (transfer.empty() ? "" : '\n' + transfer);
  // The throttle decision and the queueing share one lock, so progress scripts enter the queue in
  // the order their decisions were made.
  std::lock_guard lock(mutex_);
  if (!transfer.empty() && last) {
    // A named transfer's end supersedes what waits of it, and its stream is not kept.
    progress_.forget(stream);
    post_locked(std::move(script));
    return;
  }
  const auto offer = progress_.offer(stream, script, last, ProgressThrottle::Clock::now());
  if (offer.send_now) post_locked(std::move(script));
  if (offer.flush_at) schedule_flush_locked(*offer.flush_at);
}

void PageSink::add_listener(const std::string& event, std::uint64_t id, const std::optional<std::string>& window_label,
                            std::uint32_t handler) {
  post("window.__HOST__&&window.__HOST__.addListener(" + quoted(event) + "," + std::to_string(id) + "," +
       label_js(window_label) + "," + std::to_string(handler) + ");");
}

void PageSink::remove_listener(const std::string& event, std::uint64_t id) {
  post("window.__HOST__&&window.__HOST__.removeListener(" + quoted(event) + "," + std::to_string(id) + ");");
}

void PageSink::post(std::string script) {
  std::lock_guard lock(mutex_);
  post_locked(std::move(script));
}

void PageSink::post_locked(std::string script) {
  queue_.push_back(std::move(script));
  // Only the first script after a drain calls wake(); later ones wait in the queue until
  // take_script clears scheduled_.
  if (!scheduled_) {
    scheduled_ = true;
    wake();
  }
}

void PageSink::schedule_flush_locked(ProgressThrottle::Clock::time_point at) {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  // The wait is rounded up so the flush never comes before the due time, and a due time already
  // past becomes zero.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - ProgressThrottle::Clock::now());
  schedule_flush(std::max(std::chrono::milliseconds(0), wait));
}

void PageSink::flush_progress() {
  std::lock_guard lock(mutex_);
  // The flag is cleared first so that take_due's next time can schedule a new flush below.
  flush_scheduled_ = false;
  auto due = progress_.take_due(ProgressThrottle::Clock::now());
  for (auto& [stream, script] : due.events) post_locked(std::move(script));
  if (due.next) schedule_flush_locked(*due.next);
}

std::string PageSink::take_script() {
  std::vector<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    scheduled_ = false;
  }
  // A lone script is returned bare, and an empty queue gives an empty string. The 16 bytes per
  // piece are exactly the try/catch wrapper.
  if (batch.size() == 1) return std::move(batch.front());
  std::string script;
  std::size_t size = 0;
  for (const auto& piece : batch) size += piece.size() + 16;
  script.reserve(size);
  for (const auto& piece : batch) {
    script += "try{";
    script += piece;
    script += "}catch(e){}\n";
  }
  return script;
}

}  // namespace updater
