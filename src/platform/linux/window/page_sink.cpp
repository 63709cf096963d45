/*
 * Hooks the shared page sink into the GLib main loop: wake queues an idle source that evaluates
 * the sink's pending script in the web view, and schedule_flush queues a timeout that calls
 * flush_progress.
 */
#include "platform/linux/window/page_sink.h"

namespace updater::platform::gtk {

void PageSink::wake() {
  // The source has no destroy notify and keeps a raw pointer to this sink.
  g_idle_add_full(G_PRIORITY_DEFAULT, &PageSink::drain, this, nullptr);
}

void PageSink::schedule_flush(std::chrono::milliseconds delay) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &PageSink::flush, this, nullptr);
}

gboolean PageSink::flush(gpointer data) {
  static_cast<PageSink*>(data)->flush_progress();
  return G_SOURCE_REMOVE;
}

gboolean PageSink::drain(gpointer data) {
  auto* self = static_cast<PageSink*>(data);
  const std::string script = self->take_script();
  webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace updater::platform::gtk
