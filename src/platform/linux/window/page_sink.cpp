#include "platform/linux/window/page_sink.h"

#include "bridge/outcome.h"

namespace updater::platform::gtk {

namespace {

std::string quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string label_js(const std::optional<std::string>& label) {
  return label ? quoted(*label) : "null";
}

}  // namespace

void PageSink::settle(std::uint32_t fn_id, std::string json_value) {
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
  post("window.__HOST__&&window.__HOST__.dispatchEvent(" + quoted(event) + "," + label_js(window_label) + "," +
       payload_json + ");");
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
  queue_.push_back(std::move(script));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &PageSink::drain, this, nullptr);
  }
}

gboolean PageSink::drain(gpointer data) {
  auto* self = static_cast<PageSink*>(data);
  std::vector<std::string> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
    self->scheduled_ = false;
  }
  for (const auto& script : batch) {
    webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace updater::platform::gtk
