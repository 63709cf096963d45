#include <gtest/gtest.h>

#include "bridge/request.h"

#include <optional>

namespace updater {
namespace {

// The request reader takes byte arrays on a fast path of its own; whatever the text, it must accept and
// refuse exactly what the JSON library's reader does, and give every member the same value.
TEST(RequestReader, AgreesWithTheGenericReader) {
  const std::vector<std::string> texts = {
      R"({"data":[0,1,9,10,99,100,199,200,255]})",
      "{ \"data\" : [ 1 ,\t2\r\n, 3 ] , \"path\" : \"a\\\"b\" }",
      R"({"data":[]})",
      R"({"data":[ ]})",
      R"({})",
      R"({"data":[01]})",
      R"({"data":[1,]})",
      R"({"data":[,1]})",
      R"({"data":[1 2]})",
      R"({"data":[1.0]})",
      R"({"data":[1e2]})",
      R"({"data":[1E2]})",
      R"({"data":[256]})",
      R"({"data":[1000]})",
      R"({"data":[-1]})",
      R"({"data":[1,[2]]})",
      R"({"data":[1,"2"]})",
      R"({"data":[1,2)",
      R"({"data":[1,2]} x)",
      R"({"data":[1,2]}   )",
      R"({"data":[1,2],})",
      R"({"data":[1,2],"data":"x"})",
      R"({"data":"x","data":[3,4]})",
      R"({"\u0064ata":[5],"k\"ey":{"a":[1,{"b":"]"}]}})",
      "\xEF\xBB\xBF{\"data\":[1]}",
      "{\"s\":\"\xC3\x28\"}",
      "{\"s\":\"ok\x01\"}",
      R"({"n":-0,"f":1.5,"b":true,"z":null,"big":18446744073709551615,"neg":-9})",
      R"({"n":tru})",
      R"({"n":01})",
      R"([1,2,3])",
      R"("text")",
      R"({"a":1)",
      R"({"a" 1})",
      R"({a:1})",
      R"({"a":1 "b":2})",
      "",
      // The library stops at a NUL byte as at the end of the text; a value must not reach past one.
      std::string("{\"callback\":37\0\0\"}", 18),
      std::string("{\"a\":[1\0]}", 10),
  };
  for (const auto& text : texts) {
    const json dom = json::parse(text, nullptr, false);
    const bool accepted = !dom.is_discarded() && dom.is_object();
    auto req = Request::parse(text);
    ASSERT_EQ(req.has_value(), accepted) << text;
    if (!accepted) continue;
    for (const auto& [key, value] : dom.items()) {
      EXPECT_TRUE(req->has(key)) << text;
      EXPECT_EQ(req->member(key), value) << text << " key " << key;
    }
  }
}

TEST(RequestReader, ByteArraysComeOutAsBuffers) {
  auto req = Request::parse(R"({"data":[7,255,0],"other":[1,2.5]})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->take_bytes("data"), (std::vector<std::uint8_t>{7, 255, 0}));
  EXPECT_FALSE(req->take_bytes("other"));
  EXPECT_EQ(req->member("other"), json::parse("[1,2.5]"));
}

// Both readers stop at the same depth: a member may nest up to the bound, one level more is refused
// with a reason, however deep the text goes (the byte-order mark sends the text to the SAX reader).
TEST(RequestReader, NestingIsBoundedOnBothPaths) {
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
    const auto at_bound = Request::parse(prefix + "{\"a\":" + nested(kMaxRequestDepth - 1) + "}");
    ASSERT_TRUE(at_bound) << prefix.size();
    EXPECT_EQ(at_bound->member("a"), json::parse(nested(kMaxRequestDepth - 1)));
    for (const std::size_t levels : {kMaxRequestDepth, std::size_t{100000}}) {
      std::string error;
      EXPECT_FALSE(Request::parse(prefix + "{\"a\":" + nested(levels) + "}", &error)) << levels;
      EXPECT_EQ(error, "invalid request: nested deeper than 128 levels");
    }
  }
  std::string error;
  EXPECT_FALSE(Request::parse(R"([1,2])", &error));
  EXPECT_EQ(error, "invalid request: not a JSON object");
}

TEST(RequestReader, IdsAreFoundInTextThatDoesNotParse) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> callback, error;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases = {
      {R"({"data":[1,2,},"cmd":"x","callback":1,"error":2,"k":"abc"})", 1, 2, "abc"},
      {R"({"callback":4294967295,"error":0,"k":"abc","s":"never closed)", 4294967295u, 0, "abc"},
      // Only the outermost object counts, and text inside strings is text.
      {R"({"a":{"callback":1,"error":2,"k":"x"},"s":"\"callback\":3,\"error\":4","b":[{"error":5}]})", {}, {}, {}},
      {R"({"a":)" + std::string(5000, '[') + R"(,"callback":7,"error":8,"k":"deep"})", {}, {}, {}},
      {R"({"a":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"callback":7,"error":8,"k":"deep"})", 7, 8, "deep"},
      // Values that are not well formed count as absent; the last occurrence decides.
      {R"({"callback":4294967296,"error":01,"k":"a\u0062"})", {}, {}, {}},
      {R"({"callback":1.5,"error":-2,"k":7})", {}, {}, {}},
      {R"({"callback":1,"callback":"x","error":2,"error":3})", {}, 3, {}},
      {R"([{"callback":1,"error":2}])", {}, {}, {}},
      {"\xEF\xBB\xBF { \"error\" : 9 }", {}, 9, {}},
      {"", {}, {}, {}},
  };
  for (const auto& c : cases) {
    const RequestIds ids = scan_request_ids(c.text, "k");
    EXPECT_EQ(ids.callback, c.callback) << c.text.substr(0, 80);
    EXPECT_EQ(ids.error, c.error) << c.text.substr(0, 80);
    EXPECT_EQ(ids.invoke_key, c.key) << c.text.substr(0, 80);
  }
}

}  // namespace
}  // namespace updater
