// The operator's commands, run beside a running service on a connection of their own (as from another
// terminal): what they change is seen by the service at once, and a bad catalogue file changes nothing.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "commands/operator_commands.h"
#include "service_fixture.h"
#include "signing/minisign.h"

namespace game_service::test {
namespace {

class OperatorCommandTest : public EngineTest {
 protected:
  int command(const std::string& name, Args args, std::string* out = nullptr, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream o, e;
    CommandIo io{in, o, e};
    auto status = run_operator_command(settings_, name, std::move(args), io);
    if (out) *out = o.str() + e.str();
    return status.value_or(-1);
  }

  std::string write(const std::string& name, const std::string& text) {
    auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string exported() {
    std::string out;
    EXPECT_EQ(command("catalogue", {"export", "-"}, &out), 0);
    return out;
  }

  nlohmann::json packages(const std::string& token) {
    return body_of(client().Get("/api/packages", bearer(token)))["data"];
  }
};

TEST_P(OperatorCommandTest, EveryCommandExplainsItselfInEnglish) {
  for (const char* name : {"players", "sessions", "orders", "catalogue", "manifest", "backup", "restore"}) {
    std::string out;
    EXPECT_EQ(command(name, {"--help"}, &out), 0) << name;
    EXPECT_EQ(out.rfind(std::string("usage: game-service ") + name, 0), 0u) << out;
  }
  std::string out;
  EXPECT_EQ(command("players", {"frobnicate", "bob"}, &out), 2);
  EXPECT_NE(out.find("--help"), std::string::npos) << out;
}

TEST_P(OperatorCommandTest, ManifestPublishedByACommandIsServedWithoutARestart) {
  add_user("alice", "alice-pass");
  const std::string token = login("alice", "alice-pass");
  EXPECT_EQ(client().Get("/manifest", bearer(token))->status, 404);

  const std::string manifest = R"({"version":"2.0.0","files":[{"path":"a.txt","hash":")" + std::string(64, 'a') +
                               R"(","size":1,"downloadUrl":"http://127.0.0.1/files/a.txt","chunks":[]}]})";
  std::string out;
  ASSERT_EQ(command("manifest", {"publish", write("m.json", manifest)}, &out), 0) << out;
  auto res = client().Get("/manifest", bearer(token));
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(body_of(res)["version"], "2.0.0");
  EXPECT_EQ(command("manifest", {"show"}, &out), 0);
  EXPECT_NE(out.find("2.0.0"), std::string::npos) << out;
  EXPECT_FALSE(res->has_header("X-Manifest-Signature"));

  // A signature file given with it is kept beside it and answered with it; one that is not there fails.
  const auto key = updater::signing::generate_key_pair();
  const std::string signature = updater::signing::sign(key.secret_key, manifest, "manifest version:2.0.0 serial:1 expires:2999-01-01T00:00:00Z");
  EXPECT_EQ(command("manifest", {"publish", write("m.json", manifest), "--signature", "nowhere.minisig"}, &out), 1);
  ASSERT_EQ(command("manifest", {"publish", write("m.json", manifest), "--signature", write("m.sig", signature)}, &out), 0) << out;
  EXPECT_NE(out.find("signed"), std::string::npos) << out;
  EXPECT_EQ(client().Get("/manifest", bearer(token))->get_header_value("X-Manifest-Signature"),
            updater::signing::signature_base64(signature));
}

// Before a manifest reaches every launcher: its addresses on the launcher's file hosts, and the files this
// service's folder serves there with their sizes.
class ManifestFilesTest : public OperatorCommandTest {
 protected:
  void adjust(Settings& s) override { s.file_hosts = {"https://game.example.com"}; }
};

TEST_P(ManifestFilesTest, PublishingRefusesAddressesElsewhereAndFilesMissingOrOfAnotherSize) {
  const auto folder = settings_.effective_files_dir() / "1.0.0";
  std::filesystem::create_directories(folder / "dados");
  std::ofstream(folder / "dados" / "um arquivo.pck", std::ios::binary) << "12345";
  const auto manifest = [](const std::string& url, int size, const std::string& chunk_url = "") {
    nlohmann::json file = {{"path", "dados/um arquivo.pck"}, {"hash", std::string(64, 'a')}, {"size", size},
                           {"downloadUrl", url}, {"chunks", nlohmann::json::array()}};
    if (!chunk_url.empty())
      file["chunks"].push_back({{"offset", 0}, {"size", size}, {"hash", std::string(64, 'b')}, {"url", chunk_url}});
    return nlohmann::json{{"version", "1.0.0"}, {"files", {file}}}.dump();
  };
  const std::string good = "https://game.example.com/files/1.0.0/dados/um%20arquivo.pck";
  struct Case {
    const char* what;
    std::string manifest;
    const char* says;
  };
  const std::vector<Case> refused = {
      {"another host", manifest("https://cdn.example.net/files/1.0.0/dados/um%20arquivo.pck", 5), "cdn.example.net"},
      {"plain http", manifest("http://game.example.com/files/1.0.0/dados/um%20arquivo.pck", 5), "não está nos servidores"},
      {"a chunk elsewhere", manifest(good, 5, "https://cdn.example.net/x"), "não está nos servidores"},
      {"a missing file", manifest("https://game.example.com/files/1.0.0/dados/outro.pck", 5), "não existe"},
      {"another size", manifest(good, 6), "tem 5 bytes"},
  };
  std::string out;
  for (const auto& c : refused) {
    EXPECT_EQ(command("manifest", {"publish", write("m.json", c.manifest)}, &out), 1) << c.what;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
  }
  EXPECT_EQ(command("manifest", {"show"}, &out), 1) << "nothing was published";
  ASSERT_EQ(command("manifest", {"publish", write("m.json", manifest(good, 5, good))}, &out), 0) << out;

  // The publishing page's route checks the same.
  add_user("op", "op-pass", true);
  const std::string token = login("op", "op-pass");
  std::ofstream(settings_.effective_files_dir() / "bad.json") << manifest(good, 6);
  auto res = client().Post("/manifest/update", bearer(token),
                           nlohmann::json{{"manifestUrl", base() + "/files/bad.json"}}.dump(), "application/json");
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(body_of(res)["error"].get<std::string>().find("tem 5 bytes"), std::string::npos) << res->body;
}

// A real operator's new database: nothing for sale and no free spin until the operator says so.
class RealStoreTest : public OperatorCommandTest {
 protected:
  void adjust(Settings& s) override { s.demo_catalogue_setting.reset(); }
};

TEST_P(RealStoreTest, ANewStoreSellsNothingUntilTheOperatorImportsACatalogue) {
  add_user("alice", "alice-pass");
  const std::string token = login("alice", "alice-pass");
  EXPECT_TRUE(packages(token).empty());
  EXPECT_EQ(client().Post("/api/cupom/validate", bearer(token), R"({"cupomName":"DESCONTO10"})", "application/json")->status,
            404);
  EXPECT_EQ(body_of(client().Get("/api/wheel/spins", bearer(token)))["data"]["spins"], 0);
  std::string out;
  ASSERT_EQ(command("catalogue", {"import", UPDATER_SOURCE_DIR "/deploy/catalogue.example.json"}, &out), 0) << out;
  EXPECT_EQ(packages(token).size(), 2u);
}

TEST(SafeDefaults, DemoDataAndFreeSpinsOnlyInDemoModeOrWhenAskedFor) {
  struct Case {
    std::vector<std::string> args;
    int spins;
    bool catalogue;
  };
  const std::vector<Case> cases = {
      {{}, 0, false},
      {{"--demo-mode", "true"}, 3, true},
      {{"--demo-mode", "true", "--demo-starting-spins", "0", "--demo-catalogue", "false"}, 0, false},
      {{"--demo-starting-spins", "2", "--demo-catalogue", "true"}, 2, true},
  };
  for (const auto& c : cases) {
    Settings s = default_settings();
    std::vector<std::string> rest;
    ASSERT_EQ(parse_settings(s, c.args, rest), "");
    EXPECT_EQ(s.starting_spins(), c.spins) << c.args.size();
    EXPECT_EQ(s.demo_catalogue(), c.catalogue) << c.args.size();
  }
}

TEST(SafeDefaults, AProxySettingThatCannotHoldIsRefused) {
  struct Case {
    const char* bind;
    std::vector<std::string> proxies;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", {}, true},
      {"127.0.0.1", {"127.0.0.1"}, true},
      {"127.0.0.1", {"::1", "127.0.0.1"}, true},
      {"0.0.0.0", {"10.0.0.2"}, true},
      {"127.0.0.1", {"10.0.0.2"}, false},
      {"127.0.0.1", {"localhost"}, false},
      {"0.0.0.0", {"nginx.internal"}, false},
  };
  for (const auto& c : cases) {
    Settings s = default_settings();
    s.bind = c.bind;
    s.trusted_proxies = c.proxies;
    EXPECT_EQ(contradictions(s).empty(), c.holds) << c.bind << " " << (c.proxies.empty() ? "" : c.proxies.back());
  }
}

TEST_P(OperatorCommandTest, PlayersDisabledResetOrRemovedAreSeenByTheRunningService) {
  std::string out;
  // The older spelling that scripts use, with the password on standard input.
  ASSERT_EQ(command("add-user", {"--name", "bob", "--email", "bob@example.test"}, &out, "bob-pass\n"), 0) << out;
  const std::string token = login("bob", "bob-pass");
  ASSERT_FALSE(token.empty());

  ASSERT_EQ(command("players", {"disable", "bob"}, &out), 0) << out;
  auto profile = client().Get("/auth/profile", bearer(token));
  EXPECT_EQ(profile->status, 401);
  EXPECT_EQ(body_of(profile)["code"], "SESSION_TERMINATED");
  auto refused = client().Post("/auth/login", {{"x-frontend-host", kPanel}},
                               R"({"name":"bob","passwd":"bob-pass"})", "application/json");
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(command("players", {"list"}, &out), 0);
  EXPECT_NE(out.find("disabled"), std::string::npos) << out;

  ASSERT_EQ(command("players", {"enable", "bob"}), 0);
  const std::string again = login("bob", "bob-pass");
  ASSERT_FALSE(again.empty());

  ASSERT_EQ(command("players", {"reset-password", "bob"}, &out), 0);
  const std::string fresh = out.substr(out.rfind(": ") + 2, 16);
  EXPECT_EQ(client().Get("/auth/profile", bearer(again))->status, 401) << "a reset ends the sessions";
  EXPECT_TRUE(login("bob", "bob-pass").empty());
  EXPECT_FALSE(login("bob", fresh).empty()) << out;

  EXPECT_EQ(command("players", {"remove", "bob"}), 2) << "removal asks for --yes";
  ASSERT_EQ(command("players", {"remove", "bob", "--yes"}), 0);
  EXPECT_TRUE(login("bob", fresh).empty());
  EXPECT_EQ(command("players", {"disable", "bob"}), 1);
}

TEST_P(OperatorCommandTest, CatalogueRoundTripsAndABadFileChangesNothing) {
  add_user("alice", "alice-pass");
  const std::string token = login("alice", "alice-pass");
  const std::string before = exported();
  ASSERT_EQ(command("catalogue", {"import", write("same.json", before)}), 0);
  EXPECT_EQ(exported(), before) << "export, then import, changes nothing";

  auto doc = nlohmann::ordered_json::parse(before);
  doc["packages"][0]["price"] = 2500;  // a good change in every bad file below: it must not land either
  doc["packages"].erase(3);            // package 4 left out: switched off...
  doc["coupons"][5]["packageId"] = 3;  // ...so its coupon moves to package 3
  struct Case {
    const char* what;
    std::function<void(nlohmann::ordered_json&)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"a misspelt member", [](auto& d) { d["coupons"][0]["bonnus"] = 5; }, "coupons[0]: unknown member \"bonnus\""},
      {"a price of the wrong type", [](auto& d) { d["spinPackages"][0]["price"] = "4.90"; },
       "spinPackages[0].price: an integer is required"},
      {"a discount over 100 %", [](auto& d) { d["coupons"][1]["discount"] = 10001; }, "coupons[1].discount"},
      {"a coupon for a package left out", [](auto& d) { d["coupons"][5]["packageId"] = 4; },
       "coupons[5].packageId: no package has the id 4"},
      {"a prize of an unknown rarity", [](auto& d) { d["wheelPrizes"][0]["rarity"] = "mythic"; },
       "wheelPrizes[0].rarity"},
      {"the same id twice", [](auto& d) { d["gateways"][1]["id"] = "pix"; }, "gateways[1]: this id appears twice"},
      {"a date in another form", [](auto& d) { d["coupons"][0]["endDate"] = "31/12/2099"; }, "coupons[0].endDate"},
      // Only the database knows: the section is written, then the name clashes with a coupon the file
      // does not list; the transaction takes the written rows back.
      {"a new coupon named like one of the database",
       [](auto& d) {
         d["coupons"].erase(0);
         d["coupons"].push_back({{"id", 99}, {"name", "bemvindo10"}, {"type", "bonus"}, {"bonus", 500}});
       },
       "the database refused the catalogue"},
  };
  for (const auto& c : cases) {
    auto bad = doc;
    c.spoil(bad);
    std::string out;
    EXPECT_EQ(command("catalogue", {"import", write("bad.json", bad.dump())}, &out), 1) << c.what;
    EXPECT_NE(out.find(c.error), std::string::npos) << c.what << ":\n" << out;
    EXPECT_NE(out.find("nothing changed"), std::string::npos) << c.what;
    EXPECT_EQ(exported(), before) << c.what;
  }
  std::string out;
  EXPECT_EQ(command("catalogue", {"import", write("broken.json", "{\"packages\": [")}, &out), 1);
  EXPECT_EQ(exported(), before);

  // The good change alone is taken, and the running service offers it at once.
  ASSERT_EQ(command("catalogue", {"import", write("good.json", doc.dump())}, &out), 0) << out;
  auto offered = packages(token);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0]["price"], 2500);

  // A coupon's use limits go in and come out again; null is no limit.
  auto limited = nlohmann::ordered_json::parse(exported());
  EXPECT_EQ(limited["coupons"][0]["maxUses"], nullptr);
  limited["coupons"][0]["maxUses"] = 10;
  limited["coupons"][0]["maxUsesPerPlayer"] = 1;
  ASSERT_EQ(command("catalogue", {"import", write("limits.json", limited.dump())}, &out), 0) << out;
  EXPECT_EQ(nlohmann::ordered_json::parse(exported()), limited);
  limited["coupons"][0]["maxUses"] = -1;
  EXPECT_EQ(command("catalogue", {"import", write("limits.json", limited.dump())}, &out), 1);
  EXPECT_NE(out.find("coupons[0].maxUses"), std::string::npos) << out;
}

TEST_P(OperatorCommandTest, ASchemaNewerThanThisProgramKnowsIsRefusedAtStart) {
  service_->db().lease()->exec("INSERT INTO schema_version (version, applied_at) VALUES (99, '2099-01-01T00:00:00.000Z')");
  try {
    GameService newer_schema(settings_);
    ADD_FAILURE() << "served a schema it does not know";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("schema is at version 99, newer than this program knows (versions 1 to "),
              std::string::npos)
        << e.what();
  }
}

TEST_P(OperatorCommandTest, BackupWhileServingThenRestore) {
  add_user("alice", "alice-pass");
  const std::string backup = (dir_ / "backups" / "service-1.db").string();
  std::filesystem::create_directories(dir_ / "backups");
  std::string out;
  if (GetParam() == Engine::Postgres) {
    // PostgreSQL is backed up with pg_dump (its restore is run end to end in postgres-tools.test.js).
    ASSERT_EQ(command("backup", {backup}, &out), 0) << out;
    EXPECT_TRUE(std::filesystem::exists(backup));
    EXPECT_EQ(command("backup", {backup}, &out), 1) << "an existing backup is never overwritten";
    return;
  }
  ASSERT_EQ(command("backup", {backup}, &out), 0) << out;
  struct stat st{};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(command("backup", {backup}, &out), 1) << "an existing backup is never overwritten";

  add_user("bob", "bob-pass");  // after the backup: gone with the restore
  EXPECT_EQ(command("restore", {write("junk.db", "not a database at all, just text")}, &out), 1);
  EXPECT_NE(out.find("nothing changed"), std::string::npos) << out;
  EXPECT_FALSE(login("bob", "bob-pass").empty());

  EXPECT_EQ(command("restore", {backup}, &out), 1) << "the service is running on this database";
  EXPECT_NE(out.find("stop it first"), std::string::npos) << out;
  EXPECT_FALSE(login("bob", "bob-pass").empty());
  ASSERT_EQ(command("restore", {backup, "--force"}, &out), 0) << out;
  EXPECT_TRUE(login("bob", "bob-pass").empty());
  EXPECT_FALSE(login("alice", "alice-pass").empty());
}

class PrivateDataTest : public ServiceTest {
 protected:
  void adjust(Settings& s) override { s.data_dir = s.data_dir / "fresh" / "data"; }
};

TEST_F(PrivateDataTest, DataFolderAndDatabaseFilesArePrivate) {
  add_user("alice", "alice-pass");  // a write, so the WAL file exists
  auto mode = [](const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  const auto data = settings_.data_dir;
  EXPECT_EQ(mode(data), 0700u);
  for (const char* name : {"service.db", "service.db-wal", "service.db-shm"})
    EXPECT_EQ(mode(data / name), 0600u) << name;
}

}  // namespace
ON_BOTH_ENGINES(ManifestFilesTest);
ON_BOTH_ENGINES(RealStoreTest);
ON_BOTH_ENGINES(OperatorCommandTest);

}  // namespace game_service::test
