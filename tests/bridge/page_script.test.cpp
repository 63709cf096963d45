/*
 * Checks the script injected into the page and the origin check for the bridge. build_page_script
 * must fill in the invoke key, the key member's name, the window label and configuration values,
 * and leave none of its placeholders behind. page_may_use_bridge must admit URLs under the UI
 * origin, the API base and the first file host, and refuse the other URLs listed.
 */
#include <gtest/gtest.h>

#include "bridge/page_script.h"
#include "bridge/protocol.h"
#include "core/config.h"

namespace updater {
namespace {

TEST(PageScript, CarriesTheRunsValuesAndNoPlaceholders) {
  const std::string script = build_page_script("0123abcd", "main");
  EXPECT_NE(script.find("var INVOKE_KEY = \"0123abcd\";"), std::string::npos);
  EXPECT_NE(script.find("var KEY_MEMBER = \"__invokeKey\";"), std::string::npos);
  EXPECT_NE(script.find("var LABEL = \"main\";"), std::string::npos);
  // The configuration appears in the script as a JSON object, so string settings show up as quoted
  // members.
  EXPECT_NE(script.find("\"apiBase\":\"" + config::settings().api_base + "\""), std::string::npos);
  // What the UI shows of the operator's build: the sign-in card's product name, the wheel in the sidebar.
  EXPECT_NE(script.find("\"signInTitle\":\"" + config::settings().sign_in_title + "\""), std::string::npos);
  // The flag is written as a JSON boolean literal, not as a string.
  EXPECT_NE(script.find(std::string("\"wheelInSidebar\":") + (config::settings().wheel_in_sidebar ? "true" : "false")), std::string::npos);
  for (const char* placeholder : {"__BRIDGE_ORIGINS__", "__INVOKE_KEY__", "__KEY_MEMBER__", "__WINDOW_LABEL__", "__CONFIG__",
                                  "__MESSAGE_HANDLER__"}) {
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
  }
}

TEST(PageScript, OnlyOurOriginsMayUseTheBridge) {
  const auto& s = config::settings();
  EXPECT_TRUE(page_may_use_bridge(s.ui_origin + "/"));
  // A path and a query after the UI origin are still admitted.
  EXPECT_TRUE(page_may_use_bridge(s.ui_origin + "/donation-order/17?x=1"));
  EXPECT_TRUE(page_may_use_bridge(s.api_base + "/some/page"));
  EXPECT_TRUE(page_may_use_bridge(s.file_hosts.front() + "/x"));
  // Each of these is refused: another site, a host name that extends a known one, about:blank, an
  // empty string, and a loopback URL whose port is above 65535.
  for (const char* other : {"https://pagamento.example/checkout", "app://localhost.evil/", "about:blank", "",
                            "http://127.0.0.1:87870/"}) {
    EXPECT_FALSE(page_may_use_bridge(other)) << other;
  }
}

}  // namespace
}  // namespace updater
