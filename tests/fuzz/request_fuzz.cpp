// What the page's text reaches first: the request reader, the scan that finds where to answer a text
// the reader refuses, and the extraction of every argument type. Beyond not crashing, each input
// checks that the reader accepts only what the JSON library accepts, gives the same member values,
// and names a reason for every refusal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "bridge/request.h"

namespace {

using updater::ArgSpec;
using updater::ArgType;
using updater::json;

// One list per argument, so every key is extracted even when an earlier one would fail.
const std::vector<std::vector<ArgSpec>> kArgLists = {
    {{"path", ArgType::String}}, {{"offset", ArgType::U64}},       {{"append", ArgType::Bool}},
    {{"data", ArgType::Bytes}},  {{"headers", ArgType::StringPairs}}, {{"paths", ArgType::Strings}}, {{"options", ArgType::Any}},
};

}  // namespace

// A broken property stops the run like a crash, naming the property.
#define CHECK(condition)                                                        \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "request_fuzz.cpp:%d: %s\n", __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (false)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const updater::RequestIds ids = updater::scan_request_ids(text, "__invokeKey");
  if (ids.invoke_key) CHECK(ids.invoke_key->find('\\') == std::string::npos);

  std::string why;
  auto request = updater::Request::parse(text, &why);
  if (!request) {
    CHECK(why.rfind("invalid request: ", 0) == 0);
    // The settlement carrying the reason is a JSON string whatever bytes it holds.
    CHECK(json::parse(updater::Outcome::error(why).settlement_json(), nullptr, false).is_string());
    return 0;
  }
  const json dom = json::parse(text, nullptr, false);
  CHECK(!dom.is_discarded() && dom.is_object());
  for (const auto& [key, value] : dom.items()) CHECK(request->member(key) == value);

  for (const auto& specs : kArgLists) {
    std::string error;
    updater::Args args = updater::extract_args(*request, "fuzz", specs, error);
    CHECK(json::parse(updater::Outcome::error(error).settlement_json(), nullptr, false).is_string());
    if (error.empty() && specs[0].type == ArgType::Bytes) {
      CHECK(json::parse(updater::Outcome::bytes(args.bytes(0)).text()) == dom[specs[0].key]);
    }
  }
  return 0;
}
