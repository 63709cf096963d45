// The checks a manifest signature passes before a launcher (or the service) takes the manifest.
#include <gtest/gtest.h>

#include "signing/manifest_signature.h"

namespace updater {
namespace {

namespace sg = signing;

constexpr std::int64_t kNow = 1800000000;  // 2027-01-15
const std::string kBody = R"({"version":"1.2.0","files":[]})";

TEST(ManifestSignature, EachCheckRefusesWhatItGuardsAgainst) {
  const auto key = sg::generate_key_pair();
  const auto other = sg::generate_key_pair();
  // The trusted comment carries version, serial and expiry as space-separated key:value fields,
  // which check_manifest reads back into claims.
  const std::string good_comment = sg::manifest_comment("1.2.0", 7, "2027-03-01T00:00:00Z");
  EXPECT_EQ(good_comment, "manifest version:1.2.0 serial:7 expires:2027-03-01T00:00:00Z");
  const std::string good = sg::sign(key.secret_key, kBody, good_comment);

  // kNow lies before the expiry, so only the signature decides this verdict; an empty refusal
  // means accepted.
  const auto ok = sg::check_manifest(key.public_key, kBody, good, "1.2.0", kNow);
  EXPECT_EQ(ok.refusal, "");
  EXPECT_EQ(ok.claims.serial, 7u);
  EXPECT_EQ(ok.claims.version, "1.2.0");
  // As the service's header carries it.
  EXPECT_EQ(sg::check_manifest(key.public_key, kBody, sg::signature_base64(good), "1.2.0", kNow).refusal, "");

  std::string altered = kBody;
  // Puts a space before the final two characters, between the array's brackets: the same JSON,
  // different bytes, so the signature no longer matches.
  altered.insert(altered.size() - 2, " ");
  std::string comment_changed = good;
  // Edits the trusted comment inside the signature text while keeping the global signature that
  // covers that comment.
  comment_changed.replace(comment_changed.find("serial:7"), 8, "serial:9");
  struct Case {
    const char* what;
    std::string body, signature, version;
    std::int64_t now;
    const char* refusal;
  };
  // Each case changes one input of the accepted call above and names part of the expected
  // Portuguese refusal.
  const Case cases[] = {
      {"unsigned", kBody, "", "1.2.0", kNow, "o manifesto não veio assinado"},
      {"not a signature", kBody, "assinatura", "1.2.0", kNow, "a assinatura do manifesto não pôde ser lida"},
      {"another key", kBody, sg::sign(other.secret_key, kBody, good_comment), "1.2.0", kNow, "o manifesto foi assinado com outra chave"},
      {"altered after signing", altered, good, "1.2.0", kNow, "a assinatura não confere com o conteúdo do manifesto"},
      {"trusted comment changed", kBody, comment_changed, "1.2.0", kNow, "comentário confiável da assinatura adulterado"},
      {"another version's", kBody, good, "1.3.0", kNow, "a assinatura é da versão 1.2.0, não da versão 1.3.0 do manifesto"},
      {"expired", kBody, good, "1.2.0", *sg::parse_utc_time("2027-03-01T00:00:00Z"), "o manifesto expirou em 2027-03-01T00:00:00Z"},
      {"a release signature", kBody, sg::sign(key.secret_key, kBody, "timestamp:1\tfile:updater\tversion:1.2.0\tplatform:linux-x86_64"),
       "1.2.0", kNow, "a assinatura não é de um manifesto"},
      {"no serial", kBody, sg::sign(key.secret_key, kBody, "manifest version:1.2.0 expires:2027-03-01T00:00:00Z"), "1.2.0", kNow,
       "número de série válido"},
      {"serial not a number", kBody, sg::sign(key.secret_key, kBody, "manifest version:1.2.0 serial:-1 expires:2027-03-01T00:00:00Z"),
       "1.2.0", kNow, "número de série válido"},
      {"no expiry", kBody, sg::sign(key.secret_key, kBody, "manifest version:1.2.0 serial:7"), "1.2.0", kNow, "validade"},
  };
  // Refusals are matched by substring, so a case can name a fragment; the expired case sets now to
  // the expiry instant itself, which already counts as expired.
  for (const auto& c : cases) {
    const auto verdict = sg::check_manifest(key.public_key, c.body, c.signature, c.version, c.now);
    EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << c.what << ": " << verdict.refusal;
  }
}

// Only the exact form with T separator and trailing Z parses, giving seconds since the epoch; a
// missing Z, a space, an offset, hour 24, month 13, a leap day in a common year or empty text all
// fail.
TEST(ManifestSignature, UtcTimes) {
  EXPECT_EQ(sg::parse_utc_time("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(sg::parse_utc_time("2027-03-01T00:00:00Z"), 1803859200);
  EXPECT_EQ(sg::parse_utc_time("2028-02-29T23:59:59Z"), 1835481599);
  for (const char* bad : {"2027-02-29T00:00:00Z", "2027-03-01T00:00:00", "2027-03-01T24:00:00Z", "2027-03-01 00:00:00Z",
                          "2027-03-01T00:00:00+00:00", "2027-13-01T00:00:00Z", ""}) {
    EXPECT_FALSE(sg::parse_utc_time(bad)) << bad;
  }
}

}  // namespace
}  // namespace updater
