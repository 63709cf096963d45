// The manifest address reader: what operators type, and what must be refused without a crash.
#include <gtest/gtest.h>

#include "http/http_url.h"

namespace game_service {
namespace {

// When the port is absent it comes from the scheme: 443 for https, 80 for http. An empty path
// becomes "/", a query stays part of the path, and an IPv6 host keeps its brackets.
TEST(HttpUrl, ReadsSchemeHostPortAndPath) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787/files/m.json", "127.0.0.1", 8787, "/files/m.json"},
      {"https://cdn.example.com", "cdn.example.com", 443, "/"},
      {"http://localhost/m.json?v=2", "localhost", 80, "/m.json?v=2"},
      {"http://[::1]:9000/a", "[::1]", 9000, "/a"},
  };
  for (const auto& c : cases) {
    auto url = parse_http_url(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
  }
}

TEST(HttpUrl, RefusesWhatIsNotAnHttpAddress) {
  // Refused inputs include an empty port, port 0, 65536, a non-numeric port, userinfo, spaces,
  // fragments, broken brackets, a query with no path, and lengths past kMaxUrlLength.
  const std::string refused[] = {
      "", "ftp://h/x", "http://", "http:///x", "http://h:/x", "http://h:0/x", "http://h:65536/x", "http://h:80a/x",
      "http://user@h/x", "http://h/a b", "http://h/a#frag", "http://[::1/x", "http://[]/x", "http://h?x",
      "http://h/" + std::string(kMaxUrlLength, 'a'), "http://" + std::string(100000, 'a'),
  };
  // The message is cut to 60 characters so the 100000-character case does not flood the output.
  for (const auto& text : refused) EXPECT_FALSE(parse_http_url(text)) << text.substr(0, 60);
}

}  // namespace
}  // namespace game_service
