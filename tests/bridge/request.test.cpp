#include <gtest/gtest.h>

#include "bridge/request.h"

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

}  // namespace
}  // namespace updater
