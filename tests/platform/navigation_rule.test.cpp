#include "platform/navigation_rule.h"

#include <gtest/gtest.h>

namespace updater::test {
namespace {

using platform::Navigation;

TEST(MainFrameNavigation, OnlyTheUiOriginIsShownAndOtherWebAddressesGoToTheBrowser) {
  const struct {
    const char* url;
    Navigation expected;
  } cases[] = {
      {"app://localhost/", Navigation::show},
      {"app://localhost", Navigation::show},
      {"app://localhost/donation-order/17?x=1#top", Navigation::show},
      {"APP://LocalHost/login", Navigation::show},
      // Look-alikes of the UI's origin are other origins.
      {"app://localhost:8080/", Navigation::refuse},
      {"app://localhost.example.com/", Navigation::refuse},
      {"app://localhost@example.com/", Navigation::refuse},
      {"app:///", Navigation::refuse},
      // The API and file hosts have the bridge as pages, so the frame never shows them.
      {"http://127.0.0.1:8787/auth/login", Navigation::open_in_browser},
      {"https://pay.example.com/checkout?id=3", Navigation::open_in_browser},
      {"HTTPS://Pay.Example.com/", Navigation::open_in_browser},
      {"file:///etc/passwd", Navigation::refuse},
      {"data:text/html,<p>x</p>", Navigation::refuse},
      {"about:blank", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"ftp://example.com/file", Navigation::refuse},
      {"", Navigation::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::main_frame_navigation(c.url, "app://localhost"), c.expected) << c.url;
  }
}

TEST(MainFrameNavigation, AUiOriginWithAPortMustMatchIt) {
  // A development build loads the UI from the local development server.
  EXPECT_EQ(platform::main_frame_navigation("http://127.0.0.1:1420/login", "http://127.0.0.1:1420"), Navigation::show);
  EXPECT_EQ(platform::main_frame_navigation("http://127.0.0.1:1421/login", "http://127.0.0.1:1420"),
            Navigation::open_in_browser);
}

}  // namespace
}  // namespace updater::test
