/*
 * Routes page messages to commands and answers each page promise it can through the sink. handle
 * checks the invoke key and the callback ids. The reserved service name goes to run_service and
 * other names to the table; Inline commands run at once, while Task commands and every service run
 * on runner_. run_command and run_service turn extraction failures and handler exceptions into
 * error outcomes. settle flushes the log before it answers.
 */
#include "bridge/dispatcher.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "bridge/command.h"
#include "bridge/protocol.h"
#include "bridge/request.h"
#include "core/host_log.h"
#include "platform/random.h"

namespace updater {

namespace {

std::optional<std::uint32_t> read_callback_id(const Request& req, const char* key) {
  const json v = req.member(key);
  // Only unsigned integers up to UINT32_MAX qualify; negatives, floats, strings and absent keys
  // give nothing.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

void settle(BridgeSink& sink, std::uint32_t ok_fn, std::uint32_t err_fn, Outcome&& outcome) {
  // A caller that has its answer finds the lines the command wrote in the log.
  flush_log();
  // Success sends the outcome's text as it is, and failure sends its settlement JSON to the error
  // function.
  const std::uint32_t fn = outcome.ok() ? ok_fn : err_fn;
  if (outcome.ok()) {
    sink.settle(fn, outcome.take_text());
  } else {
    sink.settle(fn, outcome.settlement_json());
  }
}

Outcome run_command(const CommandSpec& spec, Request& req, EventHub& events, const std::string& label) {
  std::string error;
  Args args = extract_args(req, spec.name, spec.args, error);
  // A non-empty error means extraction failed, so the handler never runs.
  if (!error.empty()) return Outcome::error(error);
  CommandContext ctx{args, events, label};
  // Only std::exception is caught, and its what() becomes the error text.
  try {
    return spec.handler(ctx);
  } catch (const std::exception& e) {
    return Outcome::error(e.what());
  }
}

Outcome run_service(Request& req, EventHub& events, const std::string& label) {
  const auto name = req.string_member(protocol::kServiceName);
  json message = req.member(protocol::kServiceMessage);
  // A missing name is reported before the shape of the message is checked.
  if (!name) return Outcome::error("missing built-in service name");
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    return Outcome::error("invalid built-in service message for " + *name);
  }
  // The first service whose name matches handles the message.
  for (const auto& svc : service_table()) {
    if (*name == svc.name) {
      ServiceContext ctx{message, events, label};
      try {
        return svc.handler(ctx);
      } catch (const std::exception& e) {
        return Outcome::error(e.what());
      }
    }
  }
  return Outcome::error("unknown built-in service " + *name);
}

}  // namespace

Dispatcher::Dispatcher(BridgeSink& sink, std::string invoke_key, const std::vector<CommandSpec>* table)
    : sink_(sink), invoke_key_(std::move(invoke_key)), table_(table ? *table : command_table()), events_(sink) {}

void Dispatcher::handle(std::string_view message, const std::string& window_label) {
  std::string unreadable;
  auto parsed = Request::parse(message, &unreadable);
  if (!parsed) {
    // A call the reader refuses is still answered when the text names its error function and carries
    // the key: otherwise the page's promise would never end. Text without the key stays unanswered.
    const RequestIds ids = scan_request_ids(message, protocol::kInvokeKey);
    if (ids.invoke_key && *ids.invoke_key == invoke_key_ && ids.error) {
      // The ok id 0 is never used here, because the outcome is an error.
      settle(sink_, 0, *ids.error, Outcome::error(std::move(unreadable)));
    }
    return;
  }
  auto req = std::make_shared<Request>(std::move(*parsed));

  const auto key = req->string_member(protocol::kInvokeKey);
  if (!key || *key != invoke_key_) {
    sink_.diagnostic("bridge: message without the invoke key dropped");
    return;
  }
  const auto cmd = req->string_member(protocol::kCmd);
  const auto ok_fn = read_callback_id(*req, protocol::kCallback);
  const auto err_fn = read_callback_id(*req, protocol::kError);
  // With no error function nothing can be reported, so the message is dropped without a word.
  if (!err_fn) return;  // nowhere to answer
  if (!cmd || !ok_fn) {
    settle(sink_, 0, *err_fn,
           Outcome::error(!cmd ? "invalid request: `cmd` is missing or not a string"
                               : "invalid request: `callback` is missing or not an unsigned 32-bit integer"));
    return;
  }

  if (*cmd == protocol::kServiceCommand) {
    // Services always run on the runner. The shared request stays alive until the task runs, and
    // the label is copied because window_label is only borrowed for this call.
    runner_.post([this, req, label = window_label, ok = *ok_fn, err = *err_fn] {
      settle(sink_, ok, err, run_service(*req, events_, label));
    });
    return;
  }

  const CommandSpec* spec = nullptr;
  // There is no break, so if two specs share a name, the last one is used.
  for (const auto& candidate : table_) {
    if (*cmd == candidate.name) spec = &candidate;
  }
  if (spec == nullptr) {
    // This answer bypasses settle, so the log is not flushed; the text is the message encoded as a
    // JSON string.
    sink_.settle(*err_fn, json("command " + *cmd + " not found").dump(-1, ' ', false, json::error_handler_t::replace));
    return;
  }
  if (spec->mode == RunMode::Inline) {
    // An Inline command settles before handle returns, so before the next message is taken.
    settle(sink_, *ok_fn, *err_fn, run_command(*spec, *req, events_, window_label));
    return;
  }
  runner_.post([this, spec, req, label = window_label, ok = *ok_fn, err = *err_fn] {
    settle(sink_, ok, err, run_command(*spec, *req, events_, label));
  });
}

std::string make_invoke_key() {
  // Each of the 16 random bytes adds two lowercase hex digits (0xA7 adds "a7"), making 32 in all;
  // with no random source this throws.
  std::uint8_t raw[16];
  if (!platform::random_bytes(raw)) throw std::runtime_error("no random source for the invoke key");
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (const unsigned char b : raw) {
    key.push_back(hex[b >> 4]);
    key.push_back(hex[b & 15]);
  }
  return key;
}

}  // namespace updater
