/*
 * Checks the signing code's minisign formats against the minisign program and against themselves.
 * Signatures the program makes in both its prehashed and legacy modes must verify, and a changed
 * message must not. Tampered trusted comments, another key and broken signature text are refused,
 * and public keys are read back from each text form they come in.
 */
#include "signing/minisign.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/bridge_harness.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;
namespace sg = signing;

// Goes through the shell so the redirects and quoting in each command work; returns the raw system
// status, 0 on success.
int run(const std::string& command) {
  return std::system(command.c_str());
}

// Key pairs and signatures made by the standard minisign program, the peer our formats must match.
struct MinisignPeer : TempProject {
  MinisignPeer() {
    // -W makes a key with no password, so nothing waits for terminal input.
    EXPECT_EQ(run("minisign -G -W -p key.pub -s key.key >/dev/null"), 0);
    write_text(dir() / "release.exe", "launcher build 0.7.0");
  }
};

TEST(Minisign, VerifiesWhatTheMinisignProgramSigns) {
  MinisignPeer peer;
  ASSERT_EQ(run("minisign -S -s key.key -m release.exe -x hashed.sig -t 'versão 0.7.0' >/dev/null"), 0);
  // -l signs in legacy mode, which signs the file itself rather than its hash.
  ASSERT_EQ(run("minisign -S -l -s key.key -m release.exe -x legacy.sig >/dev/null"), 0);
  std::string error;
  const auto key = sg::parse_public_key(read_text(peer / "key.pub"), error);
  ASSERT_TRUE(key) << error;
  for (const char* file : {"hashed.sig", "legacy.sig"}) {
    const auto sig = sg::parse_signature(read_text(peer / file), error);
    ASSERT_TRUE(sig) << error;
    EXPECT_EQ(sg::verify(*key, *sig, "launcher build 0.7.0"), "") << file;
    // A one-character change to the message must fail for either signature form.
    EXPECT_NE(sg::verify(*key, *sig, "launcher build 0.7.1"), "") << file;
  }
  EXPECT_EQ(sg::parse_signature(read_text(peer / "hashed.sig"), error)->trusted_comment, "versão 0.7.0");
}

TEST(Minisign, RejectsATamperedCommentAnotherKeyAndBrokenText) {
  const auto pair = sg::generate_key_pair();
  const auto other = sg::generate_key_pair();
  const std::string signed_text = sg::sign(pair.secret_key, "data", "timestamp:1\tfile:updater.exe\thashed");
  std::string error;
  auto sig = sg::parse_signature(signed_text, error);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sg::verify(pair.public_key, *sig, "data"), "");
  EXPECT_NE(sg::verify(other.public_key, *sig, "data"), "");
  sig->trusted_comment += " (alterado)";
  EXPECT_NE(sg::verify(pair.public_key, *sig, "data"), "");

  // An empty Base64 line is empty data, never a null buffer handed to the decoder.
  const std::string empty_line = "untrusted comment: x\n\ntrusted comment: y\n" + signed_text.substr(signed_text.rfind('\n', signed_text.size() - 2) + 1);
  for (const std::string& bad : {std::string(""), std::string("untrusted comment: x\nAAAA\n"), signed_text.substr(0, signed_text.size() / 2), empty_line}) {
    EXPECT_FALSE(sg::parse_signature(bad, error)) << bad;
  }
}

TEST(Minisign, PublicKeyIsReadInEachOfItsForms) {
  const auto pair = sg::generate_key_pair();
  const std::string file = sg::public_key_file_text(pair.public_key);
  const std::string setting = sg::public_key_setting(pair.public_key);
  EXPECT_EQ(setting.size(), 152u);
  // Drops the first line, the untrusted comment, leaving the key on its own line.
  const std::string line = file.substr(file.find('\n') + 1);
  std::string error;
  for (const std::string& form : {file, setting, line}) {
    const auto key = sg::parse_public_key(form, error);
    ASSERT_TRUE(key) << form;
    EXPECT_EQ(key->key, pair.public_key.key);
    EXPECT_EQ(key->id, pair.public_key.id);
  }
  for (const char* bad : {"", "not a key", "dW50cnVzdGVk"}) EXPECT_FALSE(sg::parse_public_key(bad, error)) << bad;
}

}  // namespace
}  // namespace updater::test
