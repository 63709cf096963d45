// The operator's release tool as an operator runs it: keys with and without a passphrase, interchangeable
// with the minisign program's in both directions, and the release record from publish to check.
#include <array>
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

// Runs through the shell; the minisign commands below name their files relatively, the same files
// the tests read under d. Returns the raw system status.
int run(const std::string& command) {
  return std::system(command.c_str());
}

// Runs the release tool in the current folder with empty standard input; env entries are laid over
// the test's own environment.
ChildResult tool(const std::vector<std::string>& args, const Env& env = {}) {
  return run_child(UPDATER_RELEASE_TOOL_EXE, args, fs::current_path(), "", env);
}

// The tool's exit status and everything it printed, its errors among it.
ChildResult tool_said(std::vector<std::string> args, const Env& env = {}) {
  // sh -c sets $0 to the tool path and $@ to the arguments, then execs the tool with standard
  // error joined to standard output, so error messages land in out.
  args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", UPDATER_RELEASE_TOOL_EXE});
  return run_child("/bin/sh", args, fs::current_path(), "", env);
}

// Original Base64 alphabet with padding; sodium_base64_encoded_len counts the terminating NUL,
// which the resize to strlen drops.
std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Each test starts with a file named updater to sign.
struct ReleaseDir : TempProject {
  ReleaseDir() { write_text(dir() / "updater", "launcher build 0.7.0"); }
};

TEST(ReleaseTool, PassphraseKeysWorkBothWaysWithMinisign) {
  ReleaseDir d;
  // Passphrases reach the tool through the environment; wrong differs from right so a mismatch can
  // be caught.
  const Env right = {{"UPDATER_RELEASE_KEY_PASSWORD", "cavalo correto"}};
  const Env wrong = {{"UPDATER_RELEASE_KEY_PASSWORD", "cavalo errado"}};
  const auto made = tool({"keygen", "ours.pub", "ours.key"}, right);
  ASSERT_EQ(made.exit_status, 0);
  std::string error;
  const auto pub = sg::parse_public_key(read_text(d / "ours.pub"), error);
  ASSERT_TRUE(pub);
  // keygen prints the public key as the setting line a launcher's environment takes, in the form
  // public_key_setting produces.
  EXPECT_NE(made.out.find("UPDATER_UPDATE_PUBKEY=" + sg::public_key_setting(*pub) + "\n"), std::string::npos);
  const std::string secret = read_text(d / "ours.key");
  EXPECT_TRUE(sg::secret_key_is_encrypted(secret));
  // Takes 40 characters from the secret file's second line, past the untrusted comment, and
  // expects them nowhere in the output.
  EXPECT_EQ(made.out.find(secret.substr(secret.find('\n') + 1, 40)), std::string::npos) << "the secret key is never printed";
  // The secret key file may carry no group or other permission bits.
  EXPECT_EQ(fs::status(d / "ours.key").permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  // ours.pub already exists, so this keygen is refused and again.key is never created.
  EXPECT_NE(tool({"keygen", "ours.pub", "again.key"}, right).exit_status, 0) << "an existing key file is never replaced";
  EXPECT_FALSE(fs::exists(d / "again.key"));

  // A wrong passphrase signs nothing; the right one signs what minisign accepts.
  const auto refused = tool({"sign", "ours.key", "updater"}, wrong);
  // A wrong passphrase exits with 1 and leaves no signature file behind.
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_FALSE(fs::exists(d / "updater.sig"));
  // Signing writes updater.sig beside the file, and --version ends up as the version field of the
  // trusted comment, read back below.
  ASSERT_EQ(tool({"sign", "--version", "0.7.0", "--platform", "linux-x86_64", "ours.key", "updater"}, right).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p ours.pub -m updater -x updater.sig"), 0);
  const auto sig = sg::parse_signature(read_text(d / "updater.sig"), error);
  EXPECT_EQ(sg::comment_field(sig->trusted_comment, "version"), "0.7.0");

  // minisign unlocks our key with the passphrase, and our tool unlocks minisign's.
  EXPECT_EQ(run("echo 'cavalo correto' | minisign -S -s ours.key -m updater -x by-minisign.sig >/dev/null 2>&1"), 0);
  EXPECT_EQ(tool({"verify", "ours.pub", "updater", "by-minisign.sig"}).exit_status, 0);
  // minisign asks for a new key's password twice, hence the two lines.
  ASSERT_EQ(run("printf 'cavalo correto\\ncavalo correto\\n' | minisign -G -p theirs.pub -s theirs.key >/dev/null 2>&1"), 0);
  // Removes the earlier signature so the file verified below can only be the one made with
  // minisign's key.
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
  // Two matching lines: the key is made and stored encrypted.
  ASSERT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"keygen", "p.pub", "p.key"}, d.dir(), "cavalo\ncavalo\n",
                      {{"UPDATER_RELEASE_KEY_PASSWORD", ""}}).exit_status, 0);
  EXPECT_TRUE(sg::secret_key_is_encrypted(read_text(d / "p.key")));
  // Signing with that key reads the passphrase once from standard input.
  EXPECT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"sign", "p.key", "updater"}, d.dir(), "cavalo\n",
                      {{"UPDATER_RELEASE_KEY_PASSWORD", ""}}).exit_status, 0);
  EXPECT_EQ(run("cd '" + d.dir().string() + "' && minisign -Vq -p p.pub -m updater -x updater.sig"), 0);
  // With --unencrypted, keygen needs neither environment nor input and writes a plain key.
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  EXPECT_FALSE(sg::secret_key_is_encrypted(read_text(d / "k.key")));
  ASSERT_EQ(tool({"sign", "k.key", "updater"}).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p k.pub -m updater -x updater.sig"), 0);
}

TEST(ReleaseTool, ManifestSignaturesNameVersionSerialAndExpiryAndMinisignMakesTheSame) {
  ReleaseDir d;
  const std::string manifest = R"({"version":"1.2.0","files":[]})";
  write_text(d / "1.2.0.json", manifest);
  // m.key ends up under the manifest passphrase, not the release one: minisign later unlocks it
  // with that text.
  const Env pass = {{"UPDATER_MANIFEST_KEY_PASSWORD", "chave do manifesto"}, {"UPDATER_RELEASE_KEY_PASSWORD", "outra"}};
  const auto made = tool({"keygen", "--manifest", "m.pub", "m.key"}, pass);
  ASSERT_EQ(made.exit_status, 0) << made.out;
  EXPECT_NE(made.out.find("UPDATER_MANIFEST_PUBKEY="), std::string::npos) << made.out;
  std::string error;
  const auto pub = sg::parse_public_key(read_text(d / "m.pub"), error);
  ASSERT_TRUE(pub);

  // Builds manifest-sign, then the given options, then m.key 1.2.0.json, with both passphrases in
  // the environment.
  const auto sign = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "manifest-sign");
    args.insert(args.end(), {"m.key", "1.2.0.json"});
    return tool(args, pass);
  };
  // Serial 0, a serial that is not a number, an expiry in the past, an unreadable expiry and no
  // expiry are each usage errors, status 2.
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--serial", "0", "--expires", "30d"},
                                                                {"--serial", "x", "--expires", "30d"},
                                                                {"--serial", "3", "--expires", "2001-01-01T00:00:00Z"},
                                                                {"--serial", "3", "--expires", "soon"},
                                                                {"--serial", "3"}}) {
    EXPECT_EQ(sign(bad).exit_status, 2) << bad[1] << " " << (bad.size() > 3 ? bad[3] : "");
  }
  // None of the refused runs wrote the .minisig file beside the manifest.
  EXPECT_FALSE(fs::exists(d / "1.2.0.json.minisig"));
  ASSERT_EQ(sign({"--serial", "3", "--expires", "2999-01-01T00:00:00Z"}).exit_status, 0);
  EXPECT_EQ(run("minisign -Vq -p m.pub -m 1.2.0.json -x 1.2.0.json.minisig"), 0);
  const std::string ours = read_text(d / "1.2.0.json.minisig");
  // Its untrusted line names the key, as minisign's does, and never calls it a release key.
  EXPECT_EQ(ours.substr(0, ours.find('\n')), "untrusted comment: signature from minisign secret key " + sg::key_id_text(pub->id));
  // Checked at the fixed time the other manifest tests use, far before the expiry given.
  const auto verdict = sg::check_manifest(*pub, manifest, ours, "1.2.0", 1800000000);
  EXPECT_EQ(verdict.refusal, "");
  EXPECT_EQ(verdict.claims.serial, 3u);
  // "90d": ninety days from now, written out in UTC.
  ASSERT_EQ(sign({"--serial", "4", "--expires", "90d"}).exit_status, 0);
  // Still valid 89 days on, one day before it runs out.
  const auto later = sg::check_manifest(*pub, manifest, read_text(d / "1.2.0.json.minisig"), "1.2.0", std::time(nullptr) + 89 * 86400);
  EXPECT_EQ(later.refusal, "");
  // The expiry must lie within 60 seconds of now plus 90 days, 7,776,000 seconds ahead, allowing
  // for the time between signing and this check.
  EXPECT_NEAR(static_cast<double>(later.claims.expires), static_cast<double>(std::time(nullptr) + 90 * 86400), 60);

  // The same signature from plain minisign, given the trusted comment by hand.
  EXPECT_EQ(run("echo 'chave do manifesto' | minisign -S -s m.key -m 1.2.0.json -x by-minisign.minisig "
                "-t 'manifest version:1.2.0 serial:5 expires:2999-01-01T00:00:00Z' >/dev/null 2>&1"),
            0);
  EXPECT_EQ(sg::check_manifest(*pub, manifest, read_text(d / "by-minisign.minisig"), "1.2.0", 1800000000).refusal, "");

  write_text(d / "not-a-manifest.json", "[1, 2]");
  // Valid JSON that is an array is no manifest: refused with 1, a content refusal rather than a
  // usage error.
  EXPECT_EQ(tool({"manifest-sign", "--serial", "1", "--expires", "30d", "m.key", "not-a-manifest.json"}, pass).exit_status, 1);
}

// A launcher to publish: this build's host, which (not being a Release build) takes its update key and
// API base from the environment, as `env` gives them; publish needs --allow-development-build for it.
struct Launcher {
  // The version the launcher itself reports.
  std::string version;
  Env env;
};
Launcher copy_launcher(const fs::path& to, const std::string& key_setting) {
  fs::copy_file(UPDATER_HOST_EXE, to, fs::copy_options::overwrite_existing);
  const auto answer = run_child(UPDATER_HOST_EXE, {"--version"}, fs::current_path()).out;
  // The version is the first line of the --version answer without its first eight characters; the
  // environment carries key_setting and a fixed API base.
  return {answer.substr(8, answer.find('\n') - 8), {{"UPDATER_UPDATE_PUBKEY", key_setting}, {"UPDATER_API_BASE", "https://game.example"}}};
}

// Dereferences the parsed key unchecked, so pub must hold a valid public key.
std::string key_setting(const fs::path& pub) {
  std::string error;
  return sg::public_key_setting(*sg::parse_public_key(read_text(pub), error));
}

TEST(ReleaseTool, PublishWritesARecordThatCheckAccepts) {
  ReleaseDir d;
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  ASSERT_EQ(tool({"keygen", "--unencrypted", "other.pub", "other.key"}).exit_status, 0);
  const Launcher launcher = copy_launcher(d / "updater", key_setting(d / "k.pub"));
  // The full publish command; later tests change one value of it at a time.
  const std::vector<std::string> publish = {"publish", "--key", "k.key", "--version", launcher.version, "--platform", "linux-x86_64",
                                            "--url", "https://releases.example/linux/updater", "--notes", "Correções",
                                            "--pub-date", "2026-12-01T10:00:00Z", "--api-base", "https://game.example",
                                            "--allow-development-build", "--out", "release.json", "updater"};
  // This API base has a trailing slash unlike the published one, and check must still accept the
  // pair.
  const std::vector<std::string> check = {"check", "--pubkey", "k.pub", "--platform", "linux-x86_64", "--api-base", "https://game.example/",
                                          "--allow-development-build", "release.json", "updater"};
  // tool_said, so a failure shows the tool's error output.
  const auto published = tool_said(publish, launcher.env);
  ASSERT_EQ(published.exit_status, 0) << published.out;
  const json record = json::parse(read_text(d / "release.json"));
  EXPECT_EQ(record["version"], launcher.version);
  EXPECT_EQ(record["notes"], "Correções");
  EXPECT_EQ(record["pub_date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(record["url"], "https://releases.example/linux/updater");
  EXPECT_EQ(tool(check, launcher.env).exit_status, 0);
  // publish also leaves updater.sig, which minisign verifies with k.pub.
  EXPECT_EQ(run("minisign -Vq -p k.pub -m updater -x updater.sig"), 0);

  // What check must catch: a record, file or signature that does not agree with the others.
  const std::string program = read_text(d / "updater");
  struct Case {
    const char* name;
    json record;
    std::string file;
    const char* pubkey = "k.pub";
    const char* platform = "linux-x86_64";
  };
  // Copies of the good record, each broken in one field.
  json other_version = record, bad_date = record, no_url = record;
  other_version["version"] = "0.8.0";
  bad_date["pub_date"] = "amanhã";
  no_url.erase("url");
  const std::vector<Case> cases = {
      {"version edited in the record", other_version, program},
      {"pub_date the launcher refuses", bad_date, program},
      {"no url", no_url, program},
      {"another file", record, program + "x"},
      {"another key", record, program, "other.pub"},
      {"another platform", record, program, "k.pub", "windows-x86_64"},
  };
  // Each case gets its own record and program copy and must be refused with status 1.
  for (const auto& c : cases) {
    write_text(d / "case.json", c.record.dump());
    write_text(d / "case-file", c.file);
    // Gives the owner read, write and execute, so the copy can be run to ask its version, as check
    // does with a Linux program.
    fs::permissions(d / "case-file", fs::perms::owner_all);
    EXPECT_EQ(tool({"check", "--pubkey", c.pubkey, "--platform", c.platform, "--api-base", "https://game.example",
                    "--allow-development-build", "case.json", "case-file"}, launcher.env).exit_status, 1) << c.name;
  }

  // Bad input is refused before anything is written.
  fs::remove(d / "release.json");
  // A version named latest, a platform the tool does not list and an unreadable date: each is a
  // usage error, status 2.
  for (const auto& [option, value] : {std::pair{"--version", "latest"}, std::pair{"--platform", "linux-arm"}, std::pair{"--pub-date", "ontem"}}) {
    auto args = publish;
    *(std::find(args.begin(), args.end(), option) + 1) = value;
    EXPECT_EQ(tool(args, launcher.env).exit_status, 2) << option;
    EXPECT_FALSE(fs::exists(d / "release.json")) << option;
  }
}

// The launcher that players' launchers would install and then run for good: published only with the
// key its release is signed with and the operator's API base compiled in, and only as a Release build.
TEST(ReleaseTool, PublishAndCheckRefuseALauncherThatWouldRefuseLaterUpdatesOrTalkToAnotherService) {
  ReleaseDir d;
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  ASSERT_EQ(tool({"keygen", "--unencrypted", "other.pub", "other.key"}).exit_status, 0);
  const Launcher launcher = copy_launcher(d / "updater", key_setting(d / "k.pub"));
  write_text(d / "operator.json", R"({"apiBase": "https://game.example", "productName": "Minha Loja"})");
  write_text(d / "elsewhere.json", R"({"apiBase": "https://outro.example"})");
  // Builds publish with fixed key, version, platform and url, then the extra options, then the
  // file; the output includes the tool's errors.
  const auto publish = [&](const std::vector<std::string>& extra, const Env& env, const std::string& file = "updater") {
    std::vector<std::string> args = {"publish", "--key", "k.key", "--version", launcher.version, "--platform", "linux-x86_64",
                                     "--url", "https://game.example/releases/updater", "--out", "release.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    return tool_said(args, env);
  };
  // Each env spoils one thing the launcher reads: no key, another key, or an empty API base, which
  // leaves the default named in the expected message.
  const Env no_key = {{"UPDATER_UPDATE_PUBKEY", ""}, {"UPDATER_API_BASE", "https://game.example"}};
  const Env other_key = {{"UPDATER_UPDATE_PUBKEY", key_setting(d / "other.pub")}, {"UPDATER_API_BASE", "https://game.example"}};
  const Env default_api = {{"UPDATER_UPDATE_PUBKEY", key_setting(d / "k.pub")}, {"UPDATER_API_BASE", ""}};
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    Env env;
    int status;
    std::string said;
    std::string file = "updater";
  };
  // with() appends --allow-development-build, so only the development-build case and the
  // no-API-base case, which uses dev alone, differ in that flag.
  const std::vector<std::string> dev = {"--allow-development-build"};
  const auto with = [&dev](std::vector<std::string> v) {
    v.insert(v.end(), dev.begin(), dev.end());
    return v;
  };
  // Status 1 means the launcher or file was refused; 2 means the options name no API base, or both
  // sources. Messages are matched by substring.
  const std::vector<Case> cases = {
      {"no update key", with({"--api-base", "https://game.example"}), no_key, 1, "carries no update public key"},
      {"another update key", with({"--api-base", "https://game.example"}), other_key, 1, "carries the update key"},
      {"the default API base", with({"--api-base", "https://game.example"}), default_api, 1, "talks to the API base http://127.0.0.1"},
      {"another API base in the settings file", with({"--settings", "elsewhere.json"}), launcher.env, 1, "https://outro.example"},
      {"a development build", {"--api-base", "https://game.example"}, launcher.env, 1, "development build"},
      {"no API base named", dev, launcher.env, 2, "--settings OPERATOR_JSON or --api-base"},
      {"both named", with({"--api-base", "https://game.example", "--settings", "operator.json"}), launcher.env, 2, "one of them"},
      {"not a launcher", with({"--api-base", "https://game.example"}), launcher.env, 1, "cannot tell its version", "plain"},
  };
  // plain holds text, not a program, for the last case.
  write_text(d / "plain", "launcher build 0.7.0");
  for (const auto& c : cases) {
    const auto r = publish(c.extra, c.env, c.file);
    EXPECT_EQ(r.exit_status, c.status) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.name << "\n" << r.out;
    // A refused publish writes neither the record nor the signature.
    EXPECT_FALSE(fs::exists(d / "release.json")) << c.name;
    EXPECT_FALSE(fs::exists(d / (c.file + ".sig"))) << c.name;
  }
  // The settings file names the launcher's own API base, so this publish succeeds.
  ASSERT_EQ(publish(with({"--settings", "operator.json"}), launcher.env).exit_status, 0);
  const std::vector<std::string> check = {"check", "--pubkey", "k.pub", "--platform", "linux-x86_64", "--settings", "operator.json",
                                          "--allow-development-build", "release.json", "updater"};
  EXPECT_EQ(tool(check, launcher.env).exit_status, 0);
  // The same release checked against the launcher as it is on another machine: without the key.
  EXPECT_EQ(tool(check, no_key).exit_status, 1);
  // A settings file naming another API base fails the same record.
  EXPECT_EQ(tool({"check", "--pubkey", "k.pub", "--platform", "linux-x86_64", "--settings", "elsewhere.json",
                  "--allow-development-build", "release.json", "updater"}, launcher.env).exit_status, 1);
}

// The key the Windows fixture carries (tests/tools/versioned-pe/versioned.rc): made from a fixed seed.
void write_fixture_key(const fs::path& to) {
  // A seed of 32 bytes of 7 makes the same key pair on every run; the id is set by hand and the
  // key file gets an empty passphrase.
  std::array<unsigned char, 32> seed;
  seed.fill(7);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  sg::SecretKey key;
  key.id = {1, 2, 3, 4, 5, 6, 7, 8};
  crypto_sign_seed_keypair(pk, key.key.data(), seed.data());
  write_text(to, sg::secret_key_file_text(key, ""));
}

// A program is published only as the version it says it is: a Linux program by its answer to --version,
// a Windows program by its version resource; a program that cannot be asked clearly is refused.
TEST(ReleaseTool, PublishAndCheckRefuseAProgramOfAnotherVersion) {
  ReleaseDir d;
  ASSERT_EQ(tool({"keygen", "--unencrypted", "k.pub", "k.key"}).exit_status, 0);
  const Launcher launcher = copy_launcher(d / "linux-updater", key_setting(d / "k.pub"));
  // Each entry pairs a file with the version it really reports.
  std::vector<std::pair<std::string, std::string>> cases = {{"linux-updater", launcher.version}};
#ifdef VERSIONED_PE_EXE
  write_fixture_key(d / "pe.key");
  fs::copy_file(VERSIONED_PE_EXE, d / "updater.exe");
  cases.emplace_back("updater.exe", "0.7.0");
  std::string pe = read_text(VERSIONED_PE_EXE);
  // Only the first 400 bytes of the fixture, from which no version can be read.
  write_text(d / "truncated.exe", pe.substr(0, 400));
#else
  // Starts with MZ but is text, for the same refusal when the fixture is not built.
  write_text(d / "truncated.exe", "MZ not really a program");
#endif
  // Each file publishes to FILE.json with url and API base fixed; key and platform follow the
  // case.
  const auto publish = [&](const std::string& file, const std::string& version, const std::string& platform, const std::string& key) {
    return tool_said({"publish", "--key", key, "--version", version, "--platform", platform, "--url", "https://game.example/releases/" + file,
                 "--api-base", "https://game.example", "--allow-development-build", "--out", file + ".json", file},
                launcher.env);
  };
  for (const auto& [file, version] : cases) {
    SCOPED_TRACE(file);
    const bool windows = file == "updater.exe";
    const std::string platform = windows ? "windows-x86_64" : "linux-x86_64";
    const std::string key = windows ? "pe.key" : "k.key";
    // Claiming 9.9.9 for either program is refused with 1 and leaves no record or signature.
    EXPECT_EQ(publish(file, "9.9.9", platform, key).exit_status, 1);
    EXPECT_FALSE(fs::exists(d / (file + ".json")));
    EXPECT_FALSE(fs::exists(d / (file + ".sig")));
    if (windows) {
      // settings shows what the Windows fixture carries: its API base, the fixture key's id and
      // setting, and that it ignores the environment.
      const auto shown = tool_said({"settings", file});
      EXPECT_EQ(shown.out, "api base: https://game.example\nupdate public key: 0807060504030201 dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDgwNzA2MDUwNDAzMDIwMQpSV1FCQWdNRUJRWUhDT3BLYkdQaW5GSUt2dlZRZXhNdXhmbVZSM2F1dnI1N2trSWU2bWtVUnRJcwo=\n"
                           "settings from the environment: no\n");
      // k.key's public half is not the key the fixture carries, so publishing with it is refused.
      const auto refused = publish(file, version, platform, "k.key");
      EXPECT_EQ(refused.exit_status, 1) << "the Windows program carries another update key";
      EXPECT_NE(refused.out.find("carries the update key 0807060504030201"), std::string::npos) << refused.out;
    }
    // The true version with the matching key publishes.
    const auto published = publish(file, version, platform, key);
    ASSERT_EQ(published.exit_status, 0) << version << "\n" << published.out;
  }
  // No version can be read from the cut file, so publish refuses it.
  EXPECT_EQ(publish("truncated.exe", "0.7.0", "windows-x86_64", "k.key").exit_status, 1) << "a Windows program without a readable version";

  // Signed for 9.9.9 by hand (as with plain minisign): check still finds the program is not 9.9.9.
  ASSERT_EQ(tool({"sign", "--version", "9.9.9", "--platform", "linux-x86_64", "k.key", "linux-updater"}).exit_status, 0);
  // The published record with its version replaced and its signature set to Base64 of the whole
  // .sig file text.
  json record = json::parse(read_text(d / "linux-updater.json"));
  record["version"] = "9.9.9";
  record["signature"] = base64_of(read_text(d / "linux-updater.sig"));
  write_text(d / "edited.json", record.dump());
  // Record, signature and key agree, but the program reports its own version, so check exits with
  // 1.
  EXPECT_EQ(tool({"check", "--pubkey", "k.pub", "--platform", "linux-x86_64", "--api-base", "https://game.example",
                  "--allow-development-build", "edited.json", "linux-updater"}, launcher.env).exit_status, 1);
}

TEST(ReleaseTool, EveryToolHasAnEnglishHelpThatSucceeds) {
  // Both programs print help starting with "usage: " and exit 0; an unknown command gets status 2.
  for (const char* program : {UPDATER_RELEASE_TOOL_EXE, UPDATER_SERVICE_EXE}) {
    const auto r = run_child(program, {"--help"}, fs::current_path());
    EXPECT_EQ(r.exit_status, 0) << program;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << program << "\n" << r.out;
  }
  EXPECT_EQ(run_child(UPDATER_RELEASE_TOOL_EXE, {"frobnicate"}, fs::current_path()).exit_status, 2);
}

}  // namespace
}  // namespace updater::test
