// The account list's passwords under the data-protection API (CryptProtectData for the current user).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/secret_store.h"
#include "support/bridge_harness.h"

namespace updater {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(WindowsSecretStore, ProtectedValuesOpenAndOthersDoNot) {
  for (const std::string& clear : {std::string(), std::string("s3nh@ \"forte\" çã"), std::string(1000, 'x')}) {
    std::string stored, error;
    ASSERT_TRUE(platform::protect_secret(clear, stored, error)) << error;
    EXPECT_TRUE(stored.starts_with("dpapi1:")) << stored;
    if (!clear.empty()) {
      EXPECT_EQ(stored.find(clear), std::string::npos);
    }
    EXPECT_EQ(platform::unprotect_secret(stored), clear);
  }
  // (A damaged blob is refused by Windows' DPAPI; Wine's does not check its integrity, so it is not
  // tested here.)
  for (const std::string& not_ours : {std::string("segredo"), std::string("dpapi1:"), std::string("dpapi1:!!!")}) {
    EXPECT_EQ(platform::unprotect_secret(not_ours), std::nullopt) << not_ours;
  }
}

TEST(WindowsSecretStore, AccountListRoundTripAndAClearPasswordFromAnOlderFile) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const fs::path file = project / ".appconfig/accounts.json";
  // A file written before protection: its password is read as the clear password.
  fs::create_directories(file.parent_path());
  test::write_text(file, R"([{"login":"velho","password":"antiga senha"}])");

  const auto saved = bridge.call("save_to_file", {{"newAccount", R"({"login":"ana","password":"s3nh@ \"forte\""})"}});
  ASSERT_TRUE(saved.ok) << saved.error;
  const std::string stored = test::read_text(file);
  EXPECT_EQ(stored.find("antiga senha"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("s3nh@"), std::string::npos) << stored;
  const json on_disk = json::parse(stored);
  for (const auto& entry : on_disk) EXPECT_TRUE(entry["password"].get<std::string>().starts_with("dpapi1:")) << entry;

  const auto loaded = bridge.call("load_from_file");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const json list = json::parse(loaded.value.get<std::string>());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["password"], "antiga senha");
  EXPECT_EQ(list[1]["password"], "s3nh@ \"forte\"");
}

}  // namespace
}  // namespace updater
