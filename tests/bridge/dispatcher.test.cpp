/*
 * Drives the command dispatcher through a test harness that uses a private table of six commands,
 * each showing one behaviour. They cover typed argument extraction, an inline byte-returning
 * command, slow and quick tasks, a failure and an emitted event. Requests go in through call, send
 * or send_raw. They settle in the harness's sink, which records answered ids, events and
 * diagnostics. The tests pin the exact error texts for bad arguments, unknown names and unreadable
 * requests. They also pin that requests need the run's invoke key, and that Task commands run at
 * the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge/protocol.h"
#include "bridge/request.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

using namespace std::chrono_literals;

// A small table of test commands with every argument type.
Outcome echo_all(CommandContext& ctx) {
  // Arguments are read by position in the spec's list, not by key. Index 3 is the `data` key,
  // which the output writes back as `bytes`.
  json out = json::object();
  out["s"] = ctx.args.str(0);
  out["n"] = ctx.args.u64(1);
  out["b"] = ctx.args.boolean(2);
  out["bytes"] = ctx.args.bytes(3);
  out["names"] = ctx.args.strings(4);
  return Outcome::value(out);
}
Outcome bytes_back(CommandContext& ctx) { return Outcome::bytes(ctx.args.bytes(0)); }
Outcome slow(CommandContext&) {
  // 400ms is chosen so that two runs in a row would take 800ms, which the 790ms bound of the
  // concurrency test rules out.
  std::this_thread::sleep_for(400ms);
  return Outcome::value("slow");
}
Outcome quick(CommandContext&) { return Outcome::value("quick"); }
Outcome fails(CommandContext&) { return Outcome::error("Erro ao abrir arquivo: \"x\""); }
Outcome emits(CommandContext& ctx) {
  // The event is sent to the calling window's label, which the harness gives as "main".
  ctx.events.emit_to(ctx.window_label, "download-progress", {{"downloaded", 1}, {"total", 2}, {"percentage", 50.0}});
  return Outcome::null();
}

// The order of each spec's argument list is both the order ctx.args indexes and the order in which
// failures are checked.
const std::vector<CommandSpec> kTable = {
    {"echo_all", {{"s", ArgType::String}, {"n", ArgType::U64}, {"b", ArgType::Bool}, {"data", ArgType::Bytes}, {"names", ArgType::Strings}}, RunMode::Task, echo_all},
    {"bytes_back", {{"data", ArgType::Bytes}}, RunMode::Inline, bytes_back},
    {"slow", {}, RunMode::Task, slow},
    {"quick", {}, RunMode::Task, quick},
    {"fails", {}, RunMode::Task, fails},
    {"emits", {}, RunMode::Task, emits},
};

// A valid value for each of echo_all's five keys; every error case below changes or removes
// exactly one member. The empty string in `names` shows that empty strings are accepted.
const json kGood = {{"s", "x"}, {"n", 5}, {"b", true}, {"data", {0, 255}}, {"names", {"a", ""}}};

TEST(Dispatcher, ExtractsArgumentsAndIgnoresExtraMembers) {
  test::BridgeHarness bridge(&kTable);
  json args = kGood;
  // An unknown member, even a nested one, is ignored and does not show up in the echoed result.
  args["unknown"] = {{"nested", 1}};
  const auto r = bridge.call("echo_all", args);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(), R"({"s":"x","n":5,"b":true,"bytes":[0,255],"names":["a",""]})");
}

TEST(Dispatcher, ArgumentErrors) {
  struct Case {
    const char* key;
    json value;  // null json with `remove` = missing
    bool remove;
    std::string error;
  };
  const std::string p = "invalid args ";
  // "invalid value" marks the right JSON kind out of range, such as -1 for u64 or 256 for u8.
  // "invalid type" marks the wrong kind. 2.0 counts as floating point, not as the integer 2.
  const std::vector<Case> cases = {
      {"b", nullptr, true, "invalid args `b` for command `echo_all`: command echo_all missing required key b"},
      {"n", -1, false, "invalid args `n` for command `echo_all`: invalid value: integer `-1`, expected u64"},
      {"n", 1.5, false, "invalid args `n` for command `echo_all`: invalid type: floating point `1.5`, expected u64"},
      {"n", "5", false, "invalid args `n` for command `echo_all`: invalid type: string \"5\", expected u64"},
      {"s", 3, false, "invalid args `s` for command `echo_all`: invalid type: integer `3`, expected a string"},
      {"s", nullptr, false, "invalid args `s` for command `echo_all`: invalid type: null, expected a string"},
      {"b", "true", false, "invalid args `b` for command `echo_all`: invalid type: string \"true\", expected a boolean"},
      {"data", {1, 256}, false, "invalid args `data` for command `echo_all`: invalid value: integer `256`, expected u8"},
      {"data", {1, -2}, false, "invalid args `data` for command `echo_all`: invalid value: integer `-2`, expected u8"},
      {"data", {1, 2.0}, false, "invalid args `data` for command `echo_all`: invalid type: floating point `2.0`, expected u8"},
      {"data", {{"a", 1}}, false, "invalid args `data` for command `echo_all`: invalid type: map, expected a sequence"},
      {"names", "a", false, "invalid args `names` for command `echo_all`: invalid type: string \"a\", expected a sequence"},
      {"names", {"a", 1}, false, "invalid args `names` for command `echo_all`: invalid type: integer `1`, expected a string"},
  };
  test::BridgeHarness bridge(&kTable);
  for (const auto& c : cases) {
    json args = kGood;
    if (c.remove) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    const auto r = bridge.call("echo_all", args);
    EXPECT_FALSE(r.ok) << c.key;
    EXPECT_EQ(r.error, c.error);
  }
  // The first failing argument in table order decides.
  const auto r = bridge.call("echo_all", {{"n", -1}, {"b", 1}});
  EXPECT_EQ(r.error, "invalid args `s` for command `echo_all`: command echo_all missing required key s");
}

TEST(Dispatcher, UnknownAndCaseDifferentNames) {
  test::BridgeHarness bridge(&kTable);
  // Lookup is case sensitive: "Quick" is not found although "quick" exists.
  EXPECT_EQ(bridge.call("Quick").error, "command Quick not found");
  EXPECT_EQ(bridge.call("x").error, "command x not found");
}

TEST(Dispatcher, WrongOrMissingKeyIsDroppedAndReported) {
  test::BridgeHarness bridge(&kTable);
  // The four messages are: a wrong key, no key, a JSON value that is not an object, and text that
  // is not JSON. None of them is answered, and only two leave a diagnostic.
  bridge.send_raw(R"({"cmd":"quick","callback":10,"error":11,"__invokeKey":"wrong"})");
  bridge.send_raw(R"({"cmd":"quick","callback":12,"error":13})");
  bridge.send_raw(R"([1,2,3])");
  bridge.send_raw(R"(not json)");
  // Waits until the dispatcher has handled all four messages before the sink is inspected.
  bridge.dispatcher().wait_idle();
  for (std::uint32_t id : {10u, 11u, 12u, 13u}) EXPECT_FALSE(bridge.sink().settled(id));
  EXPECT_EQ(bridge.sink().diagnostics().size(), 2u);
}

// Text the reader refuses is still answered when it names its error function and carries the key, so
// the page's promise ends; without the key it stays unanswered, as any message without it does.
TEST(Dispatcher, UnreadableRequestsWithTheirIdsAreAnswered) {
  test::BridgeHarness bridge(&kTable);
  const auto ids = [&](std::uint32_t id) {
    // Each case uses a callback id and the next number as its error id, and carries the run's key.
    // This is why the loop below steps by 2.
    return "\"cmd\":\"echo_all\",\"callback\":" + std::to_string(id) + ",\"error\":" + std::to_string(id + 1) +
           ",\"__invokeKey\":\"" + bridge.key() + "\"";
  };
  // 100000 levels is far beyond the 128-level depth limit.
  const std::size_t deep = 100000;
  // The padding alone is kMaxRequestBytes long, so the whole text is over the limit. The error
  // reports the full size and the limit.
  const std::string large = "{\"pad\":\"" + std::string(kMaxRequestBytes, 'x') + "\"," + ids(306) + "}";
  struct Case {
    std::string text;
    std::string error;  // the whole text, or its start when it ends with "..."
  };
  // The cases are deep nesting, a trailing comma at column 14, an unterminated string, an
  // oversized text, a missing `cmd` and a string `callback`. Each one still carries a readable
  // error id and the key.
  const std::vector<Case> cases = {
      {"{\"data\":" + std::string(deep, '[') + std::string(deep, ']') + "," + ids(300) + "}",
       "invalid request: nested deeper than 128 levels"},
      {"{\"data\":[1,2,}," + ids(302) + "}", "invalid request: parse error at line 1, column 14: ..."},
      {"{" + ids(304) + ",\"s\":\"never closed", "invalid request: parse error at line 1, column ..."},
      {large, "invalid request: " + std::to_string(large.size()) + " bytes, more than the limit of 33554432"},
      {R"({"callback":308,"error":309,"__invokeKey":")" + bridge.key() + "\"}", "invalid request: `cmd` is missing or not a string"},
      {R"({"cmd":"quick","callback":"310","error":311,"__invokeKey":")" + bridge.key() + "\"}",
       "invalid request: `callback` is missing or not an unsigned 32-bit integer"},
  };
  std::uint32_t id = 300;
  for (const auto& c : cases) {
    bridge.send_raw(c.text);
    const auto r = bridge.wait(id);
    EXPECT_FALSE(r.ok) << id;
    // Cases ending in "..." compare only the prefix, since the rest of the message comes from the
    // JSON library.
    if (c.error.ends_with("...")) {
      EXPECT_EQ(r.error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << r.error;
    } else {
      EXPECT_EQ(r.error, c.error);
    }
    id += 2;
  }
  // The same deep text with another key, and one without an error id, stay unanswered.
  bridge.send_raw("{\"data\":" + std::string(deep, '[') + ",\"callback\":320,\"error\":321,\"__invokeKey\":\"other\"}");
  // This message has the right key but no error id, so there is nothing to answer on.
  bridge.send_raw("{\"data\":[1,2,},\"callback\":322,\"__invokeKey\":\"" + bridge.key() + "\"}");
  bridge.dispatcher().wait_idle();
  // Both ids of each of the two messages are checked: 320 and 321, then 322 and 323.
  for (std::uint32_t unanswered : {320u, 321u, 322u, 323u}) EXPECT_FALSE(bridge.sink().settled(unanswered));
}

TEST(Dispatcher, ByteArraysRoundTripThroughTheFastPath) {
  test::BridgeHarness bridge(&kTable);
  std::vector<int> all;
  for (int i = 0; i < 256; ++i) all.push_back(i);
  // Every byte value from 0 to 255 must come back unchanged through the inline command.
  auto r = bridge.call("bytes_back", {{"data", all}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, json(all));
  EXPECT_EQ(bridge.call("bytes_back", {{"data", json::array()}}).value.dump(), "[]");
  // A repeated key: the last value wins, as with the generic reader.
  const auto id = 100u;
  bridge.send_raw(R"({"cmd":"bytes_back","callback":100,"error":101,"data":[1,2],"data":"x","__invokeKey":")" + bridge.key() + "\"}");
  EXPECT_EQ(bridge.wait(id).error, "invalid args `data` for command `bytes_back`: invalid type: string \"x\", expected a sequence");
  // Spaces inside the winning array do not stop the fast byte-array path.
  bridge.send_raw(R"({"cmd":"bytes_back","callback":102,"error":103,"data":"x","data":[3, 4 ],"__invokeKey":")" + bridge.key() + "\"}");
  EXPECT_EQ(bridge.wait(102).value.dump(), "[3,4]");
}

TEST(Dispatcher, ErrorsAndEventsReachTheSink) {
  test::BridgeHarness bridge(&kTable);
  // The command's own error text reaches the page unchanged, quotes and all.
  EXPECT_EQ(bridge.call("fails").error, "Erro ao abrir arquivo: \"x\"");
  ASSERT_TRUE(bridge.call("emits").ok);
  const auto events = bridge.sink().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "download-progress");
  EXPECT_EQ(events[0].window_label, "main");
  EXPECT_EQ(events[0].payload.dump(), R"({"downloaded":1,"total":2,"percentage":50.0})");
}

TEST(Dispatcher, SlowTasksRunTogetherAndDoNotDelayShortOnes) {
  test::BridgeHarness bridge(&kTable);
  const auto start = std::chrono::steady_clock::now();
  const auto a = bridge.send("slow");
  const auto b = bridge.send("slow");
  const auto q = bridge.send("quick");
  // The quick task finishes while both slow ones are still pending, so it was not queued behind
  // them.
  EXPECT_EQ(bridge.wait(q).value, "quick");
  EXPECT_FALSE(bridge.sink().settled(a));
  EXPECT_FALSE(bridge.sink().settled(b));
  EXPECT_EQ(bridge.wait(a).value, "slow");
  EXPECT_EQ(bridge.wait(b).value, "slow");
  // Both slow ones ran at the same time: well under two sleeps in a row.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 790ms);
}

}  // namespace
}  // namespace updater
