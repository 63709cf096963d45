/*
 * Implements the test harness. TempProject moves the process into a fresh temporary folder and
 * back again, and CollectingSink records everything the dispatcher reports under one mutex.
 * BridgeHarness turns a command and its arguments into a message, hands it to the dispatcher as if
 * it came from the main window, then waits on the sink for the matching callback or error id.
 * Settlements are stored by id and signalled through a condition variable. Free helpers read,
 * write and poll files.
 */
#include "support/bridge_harness.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bridge/protocol.h"

namespace updater::test {

namespace fs = std::filesystem;

TempProject::TempProject() {
  previous_ = fs::current_path();
  std::random_device rd;
  // Two random_device draws in the name make a clash with another test's folder unlikely.
  dir_ = fs::temp_directory_path() / ("updater-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(dir_);
  // canonical, applied after creation, resolves links in the temp path, so paths built from dir_
  // match the current directory the process reports.
  dir_ = fs::canonical(dir_);
  fs::current_path(dir_);
}

// The error_code overloads keep the destructor from throwing; the old directory is restored before
// the removal, so the folder is no longer the current directory when it is deleted.
TempProject::~TempProject() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(dir_, ec);
}

void CollectingSink::settle(std::uint32_t fn_id, std::string json_value) {
  std::lock_guard lock(mutex_);
  settled_[fn_id] = std::move(json_value);
  // notify_all wakes every waiter, and each one rechecks its own ids.
  cv_.notify_all();
}

void CollectingSink::emit(const std::string& event, const std::optional<std::string>& window_label, std::string payload_json) {
  std::lock_guard lock(mutex_);
  // The payload is parsed on arrival, so an invalid payload throws here instead of being stored.
  events_.push_back({event, window_label, json::parse(payload_json)});
}

void CollectingSink::diagnostic(std::string_view line) {
  std::lock_guard lock(mutex_);
  diagnostics_.emplace_back(line);
}

void CollectingSink::add_listener(const std::string& event, std::uint64_t id,
                                  const std::optional<std::string>& window_label, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  listener_calls_.push_back("+" + event + "#" + std::to_string(id) + "@" + window_label.value_or("null") + ">" +
                            std::to_string(handler));
}

void CollectingSink::remove_listener(const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listener_calls_.push_back("-" + event + "#" + std::to_string(id));
}

std::vector<std::string> CollectingSink::listener_calls() {
  std::lock_guard lock(mutex_);
  return listener_calls_;
}

bool CollectingSink::wait_either(std::uint32_t ok_id, std::uint32_t err_id, std::chrono::milliseconds timeout,
                                 std::uint32_t& which, std::string& json_text) {
  std::unique_lock lock(mutex_);
  // The predicate form also catches settlements made before the wait began; false means neither id
  // settled within the timeout.
  if (!cv_.wait_for(lock, timeout, [&] { return settled_.count(ok_id) > 0 || settled_.count(err_id) > 0; })) return false;
  // If both ids were settled, the ok id wins.
  which = settled_.count(ok_id) > 0 ? ok_id : err_id;
  // The entry stays in the map, so settled() still reports it after the wait.
  json_text = settled_[which];
  return true;
}

bool CollectingSink::settled(std::uint32_t fn_id) {
  std::lock_guard lock(mutex_);
  return settled_.count(fn_id) > 0;
}

std::vector<EmittedEvent> CollectingSink::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> CollectingSink::diagnostics() {
  std::lock_guard lock(mutex_);
  return diagnostics_;
}

// sink_ and key_ are declared before dispatcher_, so both already exist when the dispatcher is
// built with them.
BridgeHarness::BridgeHarness(const std::vector<CommandSpec>* table) : key_(make_invoke_key()), dispatcher_(sink_, key_, table) {}

BridgeHarness::~BridgeHarness() {
  // Waits for the dispatcher's outstanding work while sink_ still exists, because members are
  // destroyed in reverse order.
  dispatcher_.wait_idle();
}

// Ids step by 2 from 2: the first call gets callback 2 and error 3, the next 4 and 5, so wait()
// can look for id and id+1.
std::uint32_t BridgeHarness::send(const std::string& cmd, const json& args) {
  const std::uint32_t id = next_id_;
  next_id_ += 2;
  json msg = args;
  msg[protocol::kCmd] = cmd;
  msg[protocol::kCallback] = id;
  msg[protocol::kError] = id + 1;
  // Each message carries key_, the same key the dispatcher was built with.
  msg[protocol::kInvokeKey] = key_;
  dispatcher_.handle(msg.dump(), "main");
  return id;
}

Settlement BridgeHarness::wait(std::uint32_t id, std::chrono::milliseconds timeout) {
  std::uint32_t which = 0;
  std::string text;
  // A call that never settles throws, which fails the test and names the id.
  if (!sink_.wait_either(id, id + 1, timeout, which, text)) throw std::runtime_error("call " + std::to_string(id) + " never settled");
  if (which == id) return {true, json::parse(text), {}};
  // Error settlements are JSON strings, decoded here to plain text for Settlement::error.
  return {false, {}, json::parse(text).get<std::string>()};
}

Settlement BridgeHarness::call(const std::string& cmd, const json& args, std::chrono::milliseconds timeout) {
  return wait(send(cmd, args), timeout);
}

std::string read_text(const fs::path& p) {
  // A missing file gives an empty stream, so the result is "".
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

json wait_for_json(const fs::path& p, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // With exceptions off, a missing, partly written or unreadable file parses to a discarded
    // value instead of throwing.
    json parsed = json::parse(read_text(p), nullptr, false);
    if (!parsed.is_discarded()) return parsed;
    // The deadline is checked after a parse attempt, so even a zero timeout tries once.
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void write_text(const fs::path& p, const std::string& text) {
  // Parent folders are created first, so nested paths can be written in one call.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

}  // namespace updater::test
