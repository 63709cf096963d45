// The operator's release tool as an operator runs it: keys with and without a passphrase, interchangeable
// with the minisign program's in both directions, and the release record from publish to check.
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

#include "signing/manifest_signature.h"
#include "signing/minisign.h"
#include "signing/release_comment.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;
namespace sg = signing;

using Env = std::vector<std::pair<std::string, std::string>>;

int run(const std::string& command) {
  return std::system(command.c_str());
}

ChildResult tool(const std::vector<std::string>& args, const Env& env = {}) {
  return run_child(UPDATER_RELEASE_TOOL_EXE, args, fs::current_path(), "", env);
}

std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

struct ReleaseDir : TempProject {
  ReleaseDir() { write_text(dir() / "updater", "launcher build 0.7.0"); }
};

TEST(ReleaseTool, PassphraseKeysWorkBothWaysWithMinisign) {
  ReleaseDir d;
  const Env right = {{"UPDATER_RELEASE_KEY_PASSWORD", "cavalo correto"}};
  const Env wrong = {{"UPDATER_RELEASE_KEY_PASSWORD", "cavalo errado"}};
  const auto made = tool({"keygen", "ours.pub", "ours.key"}, right);
  ASSERT_EQ(made.exit_status, 0);
  std::string error;
  const auto pub = sg::parse_public_key(read_text(d / "ours.pub"), error);
  ASSERT_TRUE(pub);
  EXPECT_NE(made.out.find("UPDATER_UPDATE_PUBKEY=" + sg::public_key_setting(*pub) + "\n"), std::string::npos);
  const std::string secret = read_text(d / "ours.key");
  EXPECT_TRUE(sg::secret_key_is_encrypted(secret));
  EXPECT_EQ(made.out.find(secret.substr(secret.find('\n') + 1, 40)), std::string::npos) << "the secret key is never printed";
  EXPECT_EQ(fs::status(d / "ours.key").permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_NE(tool({"keygen", "ours.pub", "again.key"}, right).exit_status, 0) << "an existing key file is never replaced";
  EXPECT_FALSE(fs::exists(d / "again.key"));

  // A wrong passphrase signs nothing; the right one signs what minisign accepts.
  const auto refused = tool({"sign", "ours.key", "updater"}, wrong);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_FALSE(fs::exists(d / "updater.sig"));
  ASSERT_EQ(tool({"sign", "--version", "0.7.0", "--platform", "linux-x86_64", "ours.key", "updater"}, right).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p ours.pub -m updater -x updater.sig"), 0);
  const auto sig = sg::parse_signature(read_text(d / "updater.sig"), error);
  EXPECT_EQ(sg::comment_field(sig->trusted_comment, "version"), "0.7.0");

  // minisign unlocks our key with the passphrase, and our tool unlocks minisign's.
  EXPECT_EQ(run("echo 'cavalo correto' | minisign -S -s ours.key -m updater -x by-minisign.sig >/dev/null 2>&1"), 0);
  EXPECT_EQ(tool({"verify", "ours.pub", "updater", "by-minisign.sig"}).exit_status, 0);
  ASSERT_EQ(run("printf 'cavalo correto\\ncavalo correto\\n' | minisign -G -p theirs.pub -s theirs.key >/dev/null 2>&1"), 0);
  fs::remove(d / "updater.sig");
  ASSERT_EQ(tool({"sign", "theirs.key", "updater"}, right).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p theirs.pub -m updater -x updater.sig"), 0);
}

TEST(ReleaseTool, KeyWithoutPassphraseOnlyWhenAskedFor) {
  ReleaseDir d;
  // No terminal and no passphrase given: nothing is written rather than an unprotected key.
  const auto r = run_child(UPDATER_RELEASE_TOOL_EXE, {"keygen", "k.pub", "k.key"}, d.dir(), "", {{"UPDATER_RELEASE_KEY_PASSWORD", ""}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_FALSE(fs::exists(d / "k.key"));
  // From a pipe, as minisign takes it: typed twice, the two must agree.
  EXPECT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"keygen", "p.pub", "p.key"}, d.dir(), "um\ndois\n",
                      {{"UPDATER_RELEASE_KEY_PASSWORD", ""}}).exit_status, 1);
  EXPECT_FALSE(fs::exists(d / "p.key"));
  ASSERT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"keygen", "p.pub", "p.key"}, d.dir(), "cavalo\ncavalo\n",
                      {{"UPDATER_RELEASE_KEY_PASSWORD", ""}}).exit_status, 0);
  EXPECT_TRUE(sg::secret_key_is_encrypted(read_text(d / "p.key")));
  EXPECT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"sign", "p.key", "updater"}, d.dir(), "cavalo\n",
                      {{"UPDATER_RELEASE_KEY_PASSWORD", ""}}).exit_status, 0);
  EXPECT_EQ(run("cd '" + d.dir().string() + "' && minisign -Vq -p p.pub -m updater -x updater.sig"), 0);
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  EXPECT_FALSE(sg::secret_key_is_encrypted(read_text(d / "k.key")));
  ASSERT_EQ(tool({"sign", "k.key", "updater"}).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p k.pub -m updater -x updater.sig"), 0);
}

TEST(ReleaseTool, ManifestSignaturesNameVersionSerialAndExpiryAndMinisignMakesTheSame) {
  ReleaseDir d;
  const std::string manifest = R"({"version":"1.2.0","files":[]})";
  write_text(d / "1.2.0.json", manifest);
  const Env pass = {{"UPDATER_MANIFEST_KEY_PASSWORD", "chave do manifesto"}, {"UPDATER_RELEASE_KEY_PASSWORD", "outra"}};
  const auto made = tool({"keygen", "--manifest", "m.pub", "m.key"}, pass);
  ASSERT_EQ(made.exit_status, 0) << made.out;
  EXPECT_NE(made.out.find("UPDATER_MANIFEST_PUBKEY="), std::string::npos) << made.out;
  std::string error;
  const auto pub = sg::parse_public_key(read_text(d / "m.pub"), error);
  ASSERT_TRUE(pub);

  const auto sign = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "manifest-sign");
    args.insert(args.end(), {"m.key", "1.2.0.json"});
    return tool(args, pass);
  };
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--serial", "0", "--expires", "30d"},
                                                                {"--serial", "x", "--expires", "30d"},
                                                                {"--serial", "3", "--expires", "2001-01-01T00:00:00Z"},
                                                                {"--serial", "3", "--expires", "soon"},
                                                                {"--serial", "3"}}) {
    EXPECT_EQ(sign(bad).exit_status, 2) << bad[1] << " " << (bad.size() > 3 ? bad[3] : "");
  }
  EXPECT_FALSE(fs::exists(d / "1.2.0.json.minisig"));
  ASSERT_EQ(sign({"--serial", "3", "--expires", "2999-01-01T00:00:00Z"}).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p m.pub -m 1.2.0.json -x 1.2.0.json.minisig"), 0);
  const std::string ours = read_text(d / "1.2.0.json.minisig");
  const auto verdict = sg::check_manifest(*pub, manifest, ours, "1.2.0", 1800000000);
  EXPECT_EQ(verdict.refusal, "");
  EXPECT_EQ(verdict.claims.serial, 3u);
  // "90d": ninety days from now, written out in UTC.
  ASSERT_EQ(sign({"--serial", "4", "--expires", "90d"}).exit_status, 0);
  const auto later = sg::check_manifest(*pub, manifest, read_text(d / "1.2.0.json.minisig"), "1.2.0", std::time(nullptr) + 89 * 86400);
  EXPECT_EQ(later.refusal, "");
  EXPECT_NEAR(static_cast<double>(later.claims.expires), static_cast<double>(std::time(nullptr) + 90 * 86400), 60);

  // The same signature from plain minisign, given the trusted comment by hand.
  EXPECT_EQ(run("echo 'chave do manifesto' | minisign -S -s m.key -m 1.2.0.json -x by-minisign.minisig "
                "-t 'manifest version:1.2.0 serial:5 expires:2999-01-01T00:00:00Z' >/dev/null 2>&1"),
            0);
  EXPECT_EQ(sg::check_manifest(*pub, manifest, read_text(d / "by-minisign.minisig"), "1.2.0", 1800000000).refusal, "");

  write_text(d / "not-a-manifest.json", "[1, 2]");
  EXPECT_EQ(tool({"manifest-sign", "--serial", "1", "--expires", "30d", "m.key", "not-a-manifest.json"}, pass).exit_status, 1);
}

TEST(ReleaseTool, PublishWritesARecordThatCheckAccepts) {
  ReleaseDir d;
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  ASSERT_EQ(tool({"keygen", "--unencrypted", "other.pub", "other.key"}).exit_status, 0);
  const std::vector<std::string> publish = {"publish", "--key", "k.key", "--version", "0.7.0", "--platform", "linux-x86_64",
                                            "--url", "https://releases.example/linux/updater", "--notes", "Correções",
                                            "--pub-date", "2026-12-01T10:00:00Z", "--out", "release.json", "updater"};
  ASSERT_EQ(tool(publish).exit_status, 0);
  const json record = json::parse(read_text(d / "release.json"));
  EXPECT_EQ(record["version"], "0.7.0");
  EXPECT_EQ(record["notes"], "Correções");
  EXPECT_EQ(record["pub_date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(record["url"], "https://releases.example/linux/updater");
  EXPECT_EQ(tool({"check", "--pubkey", "k.pub", "--platform", "linux-x86_64", "release.json", "updater"}).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p k.pub -m updater -x updater.sig"), 0);

  // What check must catch: a record, file or signature that does not agree with the others.
  struct Case {
    const char* name;
    json record;
    std::string file = "launcher build 0.7.0";
    const char* pubkey = "k.pub";
    const char* platform = "linux-x86_64";
  };
  json other_version = record, bad_date = record, no_url = record;
  other_version["version"] = "0.8.0";
  bad_date["pub_date"] = "amanhã";
  no_url.erase("url");
  const std::vector<Case> cases = {
      {"version edited in the record", other_version},
      {"pub_date the launcher refuses", bad_date},
      {"no url", no_url},
      {"another file", record, "launcher build 0.7.1"},
      {"another key", record, "launcher build 0.7.0", "other.pub"},
      {"another platform", record, "launcher build 0.7.0", "k.pub", "windows-x86_64"},
  };
  for (const auto& c : cases) {
    write_text(d / "case.json", c.record.dump());
    write_text(d / "case-file", c.file);
    EXPECT_EQ(tool({"check", "--pubkey", c.pubkey, "--platform", c.platform, "case.json", "case-file"}).exit_status, 1) << c.name;
  }

  // Bad input is refused before anything is written.
  fs::remove(d / "release.json");
  for (const auto& [option, value] : {std::pair{"--version", "latest"}, std::pair{"--platform", "linux-arm"}, std::pair{"--pub-date", "ontem"}}) {
    auto args = publish;
    *(std::find(args.begin(), args.end(), option) + 1) = value;
    EXPECT_EQ(tool(args).exit_status, 2) << option;
    EXPECT_FALSE(fs::exists(d / "release.json")) << option;
  }
}

// A program is published only as the version it says it is: a Linux program by its answer to --version,
// a Windows program by its version resource; a program that cannot be asked clearly is refused.
TEST(ReleaseTool, PublishAndCheckRefuseAProgramOfAnotherVersion) {
  ReleaseDir d;
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  const auto answer = run_child(UPDATER_HOST_EXE, {"--version"}, d.dir()).out;
  ASSERT_EQ(answer.rfind("updater ", 0), 0u) << answer;
  const std::string own_version = answer.substr(8, answer.find('\n') - 8);
  fs::copy_file(UPDATER_HOST_EXE, d / "linux-updater");
  std::vector<std::pair<std::string, std::string>> cases = {{"linux-updater", own_version}};
#ifdef VERSIONED_PE_EXE
  fs::copy_file(VERSIONED_PE_EXE, d / "updater.exe");
  cases.emplace_back("updater.exe", "0.7.0");
  std::string pe = read_text(VERSIONED_PE_EXE);
  write_text(d / "truncated.exe", pe.substr(0, 400));
#else
  write_text(d / "truncated.exe", "MZ not really a program");
#endif
  const auto publish = [](const std::string& file, const std::string& version, const std::string& platform) {
    return tool({"publish", "--key", "k.key", "--version", version, "--platform", platform, "--url",
                 "https://game.example/releases/" + file, "--out", file + ".json", file});
  };
  for (const auto& [file, version] : cases) {
    const std::string platform = file == "updater.exe" ? "windows-x86_64" : "linux-x86_64";
    EXPECT_EQ(publish(file, "9.9.9", platform).exit_status, 1) << file;
    EXPECT_FALSE(fs::exists(d / (file + ".json"))) << file;
    EXPECT_FALSE(fs::exists(d / (file + ".sig"))) << file;
    ASSERT_EQ(publish(file, version, platform).exit_status, 0) << file << " " << version;
    EXPECT_EQ(tool({"check", "--pubkey", "k.pub", "--platform", platform, file + ".json", file}).exit_status, 0) << file;
    // Signed for 9.9.9 by hand (as with plain minisign): check still finds the program is not 9.9.9.
    ASSERT_EQ(tool({"sign", "--version", "9.9.9", "--platform", platform, "k.key", file}).exit_status, 0);
    json record = json::parse(read_text(d / (file + ".json")));
    record["version"] = "9.9.9";
    record["signature"] = base64_of(read_text(d / (file + ".sig")));
    write_text(d / "edited.json", record.dump());
    EXPECT_EQ(tool({"check", "--pubkey", "k.pub", "--platform", platform, "edited.json", file}).exit_status, 1) << file;
  }
  EXPECT_EQ(publish("truncated.exe", "0.7.0", "windows-x86_64").exit_status, 1) << "a Windows program without a readable version";
}

TEST(ReleaseTool, EveryToolHasAnEnglishHelpThatSucceeds) {
  for (const char* program : {UPDATER_RELEASE_TOOL_EXE, UPDATER_SERVICE_EXE}) {
    const auto r = run_child(program, {"--help"}, fs::current_path());
    EXPECT_EQ(r.exit_status, 0) << program;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << program << "\n" << r.out;
  }
  EXPECT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"frobnicate"}, fs::current_path()).exit_status, 2);
}

}  // namespace
}  // namespace updater::test
