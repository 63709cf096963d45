/*
 * The Event service lets the page add and remove listeners and emit events through ctx.events, and
 * event() picks the operation from the message's cmd. listen takes an id from a counter shared by
 * every call, records it in the sink together with the optional window label and the page's
 * handler number, and returns it so that the page can later pass it to unlisten. emit sends the
 * payload either to the window named by windowLabel or to all listeners.
 */
#include <atomic>
#include <string>

#include "services/services.h"

namespace updater::services {

namespace {

// Event ids are unique for the run; the page keeps them in its listener registry.
std::atomic<std::uint64_t> next_event_id{1};

std::string describe_missing(const char* op, const char* key) {
  // Example: op "listen" and key "event" give "invalid args `event` for Event.listen: missing
  // required key event". The same text is used when the key is present but has the wrong type.
  return std::string("invalid args `") + key + "` for Event." + op + ": missing required key " + key;
}

std::optional<std::string> label_of(const json& msg) {
  const auto it = msg.find("windowLabel");
  // A label that is present but is not a string counts as absent, so emit then broadcasts to
  // everyone.
  if (it == msg.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Outcome listen(ServiceContext& ctx) {
  const json& msg = ctx.message;
  const auto event = msg.find("event");
  const auto handler = msg.find("handler");
  if (event == msg.end() || !event->is_string()) return Outcome::error(describe_missing("listen", "event"));
  // The handler is passed on as a uint32_t, so it must fit in 32 bits. A value of 4294967296 is
  // rejected here.
  if (handler == msg.end() || !handler->is_number_unsigned() || handler->get<std::uint64_t>() > UINT32_MAX) {
    return Outcome::error(describe_missing("listen", "handler"));
  }
  // fetch_add returns the old value, so the first listener of the run gets id 1 and each later
  // call gets the next number, even across threads.
  const std::uint64_t id = next_event_id.fetch_add(1);
  ctx.events.sink().add_listener(event->get<std::string>(), id, label_of(msg), handler->get<std::uint32_t>());
  ctx.events.page_listener_added(event->get<std::string>(), id);
  return Outcome::value(json(id));
}

Outcome unlisten(ServiceContext& ctx) {
  const json& msg = ctx.message;
  const auto event = msg.find("event");
  const auto id = msg.find("eventId");
  if (event == msg.end() || !event->is_string()) return Outcome::error(describe_missing("unlisten", "event"));
  // Any unsigned id is accepted. An id that was never handed out is passed to remove_listener
  // unchanged.
  if (id == msg.end() || !id->is_number_unsigned()) return Outcome::error(describe_missing("unlisten", "eventId"));
  ctx.events.sink().remove_listener(event->get<std::string>(), id->get<std::uint64_t>());
  ctx.events.page_listener_removed(event->get<std::string>(), id->get<std::uint64_t>());
  return Outcome::null();
}

// Without a window label the event goes to every page listener and to the host's own listeners.
Outcome emit(ServiceContext& ctx) {
  const json& msg = ctx.message;
  const auto event = msg.find("event");
  if (event == msg.end() || !event->is_string()) return Outcome::error(describe_missing("emit", "event"));
  // A missing payload is sent as JSON null.
  const json payload = msg.value("payload", json());
  if (const auto label = label_of(msg)) {
    ctx.events.emit_to(*label, event->get<std::string>(), payload);
  } else {
    ctx.events.emit_all(event->get<std::string>(), payload);
  }
  return Outcome::null();
}

}  // namespace

Outcome event(ServiceContext& ctx) {
  const std::string op = ctx.message["cmd"].get<std::string>();
  if (op == "listen") return listen(ctx);
  if (op == "unlisten") return unlisten(ctx);
  if (op == "emit") return emit(ctx);
  return Outcome::error("unknown Event operation " + op);
}

}  // namespace updater::services
