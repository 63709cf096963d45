/*
 * Tests the account-list commands through the bridge. save_to_file appends one record,
 * update_accounts replaces the whole list, and load_from_file returns the list as indented text
 * with passwords readable. Each test gets its own temporary project and points XDG_DATA_HOME
 * inside it, where the password-protection key file is created. The cases pin the nine-line file
 * layout, the protected password form, and the key's file permissions. They also pin the record
 * and list bounds, recovery from damaged files and keys, and that concurrent writes never expose a
 * partial list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "commands/command_test_support.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// A project folder plus a user data folder of the test's own, so the protection key never lands in
// the real user's folder.
class AccountStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous value is kept so TearDown can restore it for later tests in the same process.
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", (project.dir() / "user-data").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  fs::path file() const { return project / ".appconfig/accounts.json"; }
  // The key is created under the XDG_DATA_HOME folder set in SetUp, not inside `.appconfig`.
  fs::path key_file() const { return project / "user-data/com.updater.dev/secret-store.key"; }
  std::string load() {
    const auto r = bridge.call("load_from_file");
    EXPECT_TRUE(r.ok) << r.error;
    // A failed load has already marked the test as failed; the empty string only lets the caller
    // go on.
    return r.ok ? r.value.get<std::string>() : std::string();
  }

  test::TempProject project;
  test::BridgeHarness bridge;
  // Left empty when the variable was not set before the test, so TearDown unsets it instead of
  // restoring it.
  std::optional<std::string> saved_;
};

const std::string kRecord =
    R"({"login":"ana","password":"s3nh@ \"forte\"","name":"Coração","artist":"Guerreiro","cover":"/img/classes/war.png"})";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Splits on '\n'. A trailing newline would add an empty last element, so nine lines also means
  // the file has no trailing newline.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

// A fresh installation has no account file yet: that is an empty list, not a failure.
TEST_F(AccountStore, LoadBeforeAnySaveIsAnEmptyList) {
  const auto r = bridge.call("load_from_file");
  ASSERT_TRUE(r.ok) << r.error;
  // The result is the JSON string "[]", the list's text, not an array value.
  EXPECT_EQ(r.value, json("[]"));
}

TEST_F(AccountStore, OneRecordIsNineLinesWithTheProtectedPassword) {
  ASSERT_TRUE(bridge.call("save_to_file", {{"newAccount", kRecord}}).ok);
  const std::string stored = read_text(file());
  const auto lines = lines_of(stored);
  ASSERT_EQ(lines.size(), 9u) << stored;
  EXPECT_EQ(lines[0], "[");
  EXPECT_EQ(lines[1], "  {");
  EXPECT_EQ(lines[2], R"(    "login": "ana",)");
  // The stored password starts with the "sbx1:" prefix and its remainder varies from run to run,
  // so only the start and the closing comma are checked.
  EXPECT_EQ(lines[3].rfind(R"(    "password": "sbx1:)", 0), 0u) << lines[3];
  EXPECT_EQ(lines[3].back(), ',');
  EXPECT_EQ(lines[4], R"(    "name": "Coração",)");
  EXPECT_EQ(lines[5], R"(    "artist": "Guerreiro",)");
  EXPECT_EQ(lines[6], R"(    "cover": "/img/classes/war.png")");
  EXPECT_EQ(lines[7], "  }");
  EXPECT_EQ(lines[8], "]");
  EXPECT_EQ(stored.find("s3nh@"), std::string::npos);

  // Loading gives back the plain password with JSON escaping, in the same two-space layout as the
  // file.
  EXPECT_EQ(load(), "[\n  {\n    \"login\": \"ana\",\n    \"password\": \"s3nh@ \\\"forte\\\"\",\n    \"name\": \"Coração\",\n"
                    "    \"artist\": \"Guerreiro\",\n    \"cover\": \"/img/classes/war.png\"\n  }\n]");
  // Nothing of the password reached the host log.
  EXPECT_EQ(read_text(project / ".appconfig/updater.log").find("s3nh@"), std::string::npos);

  struct stat st {};
  ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
  // The key file may be read only by its owner, and its folder may be entered only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(key_file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AccountStore, SaveAppendsToWhatIsThere) {
  const std::string rec = R"({"login":"a","password":"p"})";
  ASSERT_TRUE(bridge.call("save_to_file", {{"newAccount", rec}}).ok);
  ASSERT_TRUE(bridge.call("save_to_file", {{"newAccount", rec}}).ok);
  // Parsed values are compared, so the file's layout does not matter here.
  EXPECT_EQ(json::parse(load()), json::parse("[" + rec + "," + rec + "]"));

  // Not a list: a new one is started, and what the file held is kept beside it.
  for (const std::string damaged : {R"({"login":"x"})", "[{\"login\": \"cut", ""}) {
    write_text(file(), damaged);
    ASSERT_TRUE(bridge.call("save_to_file", {{"newAccount", rec}}).ok);
    EXPECT_EQ(json::parse(load()), json::parse("[" + rec + "]"));
    if (!damaged.empty()) {
      EXPECT_EQ(read_text(project / ".appconfig/accounts.json.damaged"), damaged);
    }
  }
}

// Records are flat and their texts short: a value nested thousands of levels deep would be written
// out as gigabytes of indentation, and the UI reads the list every second.
TEST_F(AccountStore, AccountsOutsideTheBoundsNeverReachTheFile) {
  const std::string rec = R"({"login":"a","password":"p","extra":7,"flag":null})";
  // Scalar extras, including a number and null, are accepted. The list written here is the
  // baseline that every refused call below must leave unchanged.
  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", "[" + rec + "]"}}).ok);
  const std::string before = read_text(file());
  // At 20000 levels the record is refused because `name` is not text, long before its depth is
  // written out.
  const std::string deep = R"({"login":"a","name":)" + std::string(20000, '[') + std::string(20000, ']') + "}";
  // 1025 bytes is one over the 1024-byte limit. It applies to `login` and to any other member.
  const std::string long_text(1025, 'x');
  struct Case {
    std::string account;
    std::string why;
  };
  const std::vector<Case> cases = {
      {deep, "`name` deve ser um texto, encontrado sequence"},
      {R"({"login":"a","notes":[1]})", "`notes` não pode conter listas nem objetos"},
      {R"({"login":")" + long_text + "\"}", "`login` maior que 1024 bytes"},
      {R"({"login":"a","x":")" + long_text + "\"}", "`x` maior que 1024 bytes"},
      {R"({"password":7})", "`password` deve ser um texto, encontrado integer `7`"},
      {"42", "esperado um objeto, encontrado integer `42`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge.call("save_to_file", {{"newAccount", c.account}}).error, "Conta inválida: " + c.why);
    // update_accounts reports the same reason with the record's 1-based position, which is 2
    // because the valid record comes first.
    EXPECT_EQ(bridge.call("update_accounts", {{"accounts", "[" + rec + "," + c.account + "]"}}).error,
              "Conta inválida na posição 2: " + c.why);
  }
  json many = json::array();
  // 1001 records is one over the 1000-record limit.
  for (int i = 0; i < 1001; ++i) many.push_back({{"login", std::to_string(i)}});
  EXPECT_EQ(bridge.call("update_accounts", {{"accounts", many.dump()}}).error, "Lista de contas grande demais: 1001 contas (limite de 1000)");
  EXPECT_EQ(read_text(file()), before);

  many.erase(many.size() - 1);
  // Exactly 1000 records are accepted, after which appending one more through save_to_file is
  // refused.
  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", many.dump()}}).ok);
  EXPECT_EQ(bridge.call("save_to_file", {{"newAccount", rec}}).error, "Lista de contas cheia (limite de 1000 contas)");

  // A file nested too deep to write out again (by hand, or by an older version) is not a list.
  const std::string deep_file = "[" + std::string(20000, '[') + std::string(20000, ']') + "]";
  write_text(file(), deep_file);
  // Loading returns the deep file's text unchanged. Only a save treats it as damaged, keeping a
  // copy and starting a new list.
  EXPECT_EQ(load(), deep_file);
  ASSERT_TRUE(bridge.call("save_to_file", {{"newAccount", rec}}).ok);
  EXPECT_EQ(json::parse(load()), json::parse("[" + rec + "]"));
  EXPECT_EQ(read_text(project / ".appconfig/accounts.json.damaged"), deep_file);
}

TEST_F(AccountStore, MalformedInputNeverReachesTheFile) {
  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", R"([{"login":"a","password":"p"}])"}}).ok);
  const std::string before = read_text(file());
  const auto bad_new = bridge.call("save_to_file", {{"newAccount", "{\"login\": "}});
  EXPECT_FALSE(bad_new.ok);
  // The text is 10 characters long, so column 11 is just past its end.
  EXPECT_EQ(bad_new.error.rfind("parse error at line 1, column 11", 0), 0u) << bad_new.error;
  // update_accounts prefixes its parse errors with "Erro ao analisar JSON:", while save_to_file's
  // error starts directly with the library's text.
  EXPECT_EQ(bridge.call("update_accounts", {{"accounts", R"({"login":"a"})"}}).error,
            "Erro ao analisar JSON: invalid type: map, expected a sequence");
  EXPECT_EQ(bridge.call("update_accounts", {{"accounts", "[1,"}}).error.rfind("Erro ao analisar JSON: parse error", 0), 0u);
  EXPECT_EQ(read_text(file()), before);

  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", " [ ] "}}).ok);
  // Whitespace around an empty list is accepted, and the file then holds exactly "[]".
  EXPECT_EQ(read_text(file()), "[]");
  EXPECT_EQ(load(), "[]");
}

TEST_F(AccountStore, ClearPasswordFromAnOlderFileIsReadAndProtectedAtTheNextWrite) {
  // An older file holds one string password and one that is a number.
  write_text(file(), "[\n  {\n    \"login\": \"old\",\n    \"password\": \"velha123\"\n  },\n  {\n    \"password\": 7\n  }\n]");
  EXPECT_EQ(json::parse(load()), json::parse(R"([{"login":"old","password":"velha123"},{"password":7}])"));
  ASSERT_TRUE(bridge.call("save_to_file", {{"newAccount", R"({"login":"new","password":"nova456"})"}}).ok);
  const std::string stored = read_text(file());
  // Writing the new record also protects the string password that was already in the file.
  EXPECT_EQ(stored.find("velha123"), std::string::npos);
  EXPECT_EQ(stored.find("nova456"), std::string::npos);
  EXPECT_NE(stored.find("\"password\": 7"), std::string::npos);  // not a string: left alone
  EXPECT_EQ(json::parse(load()), json::parse(R"([{"login":"old","password":"velha123"},{"password":7},{"login":"new","password":"nova456"}])"));
}

TEST_F(AccountStore, UnusableKeyGivesTheStoredTextNotACrash) {
  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", R"([{"login":"a","password":"segredo"}])"}}).ok);
  const std::string stored = json::parse(read_text(file()))[0]["password"].get<std::string>();
  const std::string good_key = read_text(key_file());
  // The key file holds 32 raw bytes.
  ASSERT_EQ(good_key.size(), 32u);

  std::string other_key = good_key;
  // Flipping one bit keeps the right length but makes the key wrong.
  other_key[0] = static_cast<char>(other_key[0] ^ 1);
  // A missing key, a wrong key and a short key each make load return the stored protected text
  // instead of failing.
  for (const std::string& key : {std::string(), other_key, std::string("short")}) {
    if (key.empty()) {
      fs::remove(key_file());
    } else {
      write_text(key_file(), key);
    }
    EXPECT_EQ(json::parse(load())[0]["password"], stored);
  }
  // A damaged key is replaced at the next write, and the new list opens with it.
  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", R"([{"login":"a","password":"nova"}])"}}).ok);
  EXPECT_EQ(read_text(key_file()).size(), 32u);
  EXPECT_EQ(json::parse(load())[0]["password"], "nova");
}

TEST_F(AccountStore, ConcurrentLoadsAlwaysSeeAWholeList) {
  // A one-record list and a three-record list are written in turn, so every read must equal
  // exactly one of them.
  const std::string one = R"([{"login":"a","password":"p1","name":"n"}])";
  const std::string three =
      R"([{"login":"a","password":"p1"},{"login":"b","password":"p2","name":"x"},{"login":"c","password":"p3","cover":"/img/c.png"}])";
  ASSERT_TRUE(bridge.call("update_accounts", {{"accounts", one}}).ok);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The writer uses a harness of its own, so its writes do not go through the reading harness.
    test::BridgeHarness own;
    for (int i = 0; i < 80; ++i) {
      if (!own.call("update_accounts", {{"accounts", i % 2 ? one : three}}).ok) break;
    }
    stop = true;
  });
  const json want_one = json::parse(one), want_three = json::parse(three);
  int loads = 0;
  bool whole = true;
  // The loop stops at the first partial read or once the writer has finished.
  while (!stop && whole) {
    const json got = json::parse(load());
    whole = got == want_one || got == want_three;
    EXPECT_TRUE(whole) << got.dump();
    // A reader outside the lock (another process) sees a whole file too.
    const json raw = json::parse(read_text(file()), nullptr, false);
    whole = whole && raw.is_array() && (raw.size() == 1 || raw.size() == 3);
    EXPECT_TRUE(whole) << raw.dump();
    ++loads;
  }
  writer.join();
  // At least one load must have run while the writes were going on.
  EXPECT_GT(loads, 0);
  // Once writing has stopped, no entry whose name contains ".tmp-" may remain in the folder.
  for (const auto& entry : fs::directory_iterator(project / ".appconfig")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace updater
