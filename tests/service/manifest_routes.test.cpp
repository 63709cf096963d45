// GET /manifest and its publication by an operator: fetched from an allowed host, checked, and refused
// with a message (keeping the current one) when a path could leave the installation.
#include <fstream>
#include <functional>

#include "http/gzip_body.h"
#include "manifests/manifest_validator.h"
#include "service_fixture.h"
#include "signing/minisign.h"

namespace game_service::test {
namespace {

// This builds one 10-byte file with a single chunk covering bytes 0 to 9 and a 64-character
// lowercase hash. ShapeSizesHashesAndChunkCover first confirms validate_manifest accepts it, then
// breaks one rule at a time.
nlohmann::json manifest_with(const std::string& version, const std::string& path) {
  const std::string hash(64, 'a');
  return {{"version", version},
          {"files",
           {{{"path", path},
             {"hash", hash},
             {"size", 10},
             {"downloadUrl", "http://127.0.0.1/files/x"},
             {"chunks", {{{"offset", 0}, {"size", 10}, {"hash", hash}, {"url", "http://127.0.0.1/files/x"}}}}}}}};
}

// Tests are TEST_P, instantiated by ON_BOTH_ENGINES at the end of the file. "root" is created with
// the extra true flag and acts as operator; "alice" is a plain player.
class ManifestRoutesTest : public EngineTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    add_user("root", "root-pass", true);
    add_user("alice", "alice-pass");
    op_ = login("root", "root-pass");
    player_ = login("alice", "alice-pass");
  }

  // Places a manifest on the service's own file host and gives its address.
  std::string host(const std::string& name, const std::string& text) {
    // The manifest is written into the files folder, so publishing fetches it back from this same
    // service at base()/files/name.
    std::ofstream(settings_.effective_files_dir() / name, std::ios::binary) << text;
    return base() + "/files/" + name;
  }

  // Publishing sends the address, not the manifest. The service fetches and checks it.
  httplib::Result publish(const std::string& token, const std::string& url) {
    return client().Post("/manifest/update", bearer(token), nlohmann::json{{"manifestUrl", url}}.dump(),
                         "application/json");
  }

  std::string op_, player_;
};

TEST_P(ManifestRoutesTest, OperatorPublishesAndPlayersReadIt) {
  // Before anything is published there is no manifest to serve.
  EXPECT_EQ(client().Get("/manifest", bearer(player_))->status, 404);
  auto text = manifest_with("1.2.0", "Velquo/x64/elementclient_64.exe").dump();
  auto url = host("m1.json", text);

  // A player's token is refused 403, and nothing is published by that attempt.
  EXPECT_EQ(publish(player_, url)->status, 403);
  auto res = publish(op_, url);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(body_of(res)["success"], true);

  auto got = client().Get("/manifest", bearer(player_));
  ASSERT_EQ(got->status, 200);
  // The served body is the fetched text byte for byte, not a re-serialised copy.
  EXPECT_EQ(got->body, text);
  EXPECT_EQ(client().Get("/manifest")->status, 401);
}

TEST_P(ManifestRoutesTest, AnUnchangedManifestIsAnswered304ByItsTagAndTheBodyComesCompressedWhenAskedFor) {
  auto text = manifest_with("1.2.0", "Velquo/data/base.pck").dump();
  ASSERT_EQ(publish(op_, host("m1.json", text))->status, 200);
  auto headers = bearer(player_);
  // Asking for gzip yields Content-Encoding gzip. httplib decodes it, so the body compares equal
  // to the plain text.
  headers.emplace("Accept-Encoding", "gzip");
  auto got = client().Get("/manifest", headers);
  ASSERT_EQ(got->status, 200);
  EXPECT_EQ(got->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(got->body, text) << "the client library decodes it";
  const std::string tag = got->get_header_value("ETag");
  // The tag is weak, starting with W/", and rfind at position 0 checks that prefix.
  ASSERT_EQ(tag.rfind("W/\"", 0), 0u) << tag;
  EXPECT_EQ(got->get_header_value("Cache-Control"), "private, no-cache");

  // The tag as sent, without its weak mark, or among others: each names this publication.
  for (const std::string& asked : {tag, tag.substr(2), "\"other\", " + tag, std::string("*")}) {
    auto again = bearer(player_);
    again.emplace("If-None-Match", asked);
    auto res = client().Get("/manifest", again);
    // Every matching form gets 304 with no body and the same ETag, so the client keeps the copy it
    // has.
    EXPECT_EQ(res->status, 304) << asked;
    EXPECT_TRUE(res->body.empty()) << asked;
    EXPECT_EQ(res->get_header_value("ETag"), tag) << asked;
  }
  auto stale = bearer(player_);
  // A tag that names no publication gets the full 200 answer.
  stale.emplace("If-None-Match", "W/\"0123\"");
  EXPECT_EQ(client().Get("/manifest", stale)->status, 200);
  // The session is checked before If-None-Match, so a known tag alone still gets 401.
  EXPECT_EQ(client().Get("/manifest", httplib::Headers{{"If-None-Match", tag}})->status, 401) << "the tag opens nothing without a session";

  // Another publication, even of the same body, is another tag.
  ASSERT_EQ(publish(op_, host("m2.json", manifest_with("1.3.0", "Velquo/data/base.pck").dump()))->status, 200);
  // After a new publication the old tag no longer matches. manifest_etag also changes when only
  // its third argument changes.
  auto after = bearer(player_);
  after.emplace("If-None-Match", tag);
  auto res = client().Get("/manifest", after);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->get_header_value("ETag"), tag);
  EXPECT_NE(manifest_etag("1", "a", "sig"), manifest_etag("1", "a", "sig2"));
}

TEST(GzipBody, AcceptEncodingAndTheCompressedForm) {
  // Matching is case-insensitive, and q=0 or q=0.0 turns an entry off. "*" counts unless it or an
  // explicit gzip entry has q=0. x-gzip counts as gzip; identity and an empty header do not.
  const std::pair<const char*, bool> cases[] = {
      {"gzip", true},         {"br, gzip;q=0.5", true}, {"GZIP", true},  {"*", true},        {"deflate, br, zstd", false},
      {"gzip;q=0", false},    {"gzip; q=0.0", false},   {"", false},     {"identity", false}, {"*;q=0", false},
      {"*, gzip;q=0", false}, {"x-gzip", true},
  };
  for (const auto& [header, accepted] : cases) EXPECT_EQ(accepts_gzip(header), accepted) << header;
  const std::string text(100000, 'a');
  // 100000 repeated bytes compress to under 1000. The first two bytes must be the gzip header
  // magic 1f 8b.
  const std::string packed = gzip_bytes(text);
  EXPECT_LT(packed.size(), 1000u);
  EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
}

TEST_P(ManifestRoutesTest, BadManifestIsRefusedAndTheCurrentOneStays) {
  ASSERT_EQ(publish(op_, host("good.json", manifest_with("1.0.0", "a.txt").dump()))->status, 200);
  // Each address fails a different check: an escaping, absolute or drive path; truncated JSON; a
  // missing file; a host outside the allowed set; a file: scheme; and an over-long address.
  const std::string refused[] = {
      host("dotdot.json", manifest_with("2.0.0", "Velquo/../../evil.dll").dump()),
      host("absolute.json", manifest_with("2.0.0", "/etc/passwd").dump()),
      host("drive.json", manifest_with("2.0.0", "C:\\Windows\\evil.dll").dump()),
      host("notjson.json", "{\"version\": "),
      base() + "/files/missing.json",
      "http://203.0.113.9/manifest.json",  // not an allowed host
      "file:///etc/passwd",
      // Once overflowed the stack of the address check.
      "http://127.0.0.1/" + std::string(60000, 'a'),
  };
  // Every refusal must be a 400 with a non-empty message the operator can read.
  for (const auto& url : refused) {
    auto res = publish(op_, url);
    ASSERT_TRUE(res) << url;
    EXPECT_EQ(res->status, 400) << url;
    EXPECT_FALSE(body_of(res).value("message", "").empty()) << url;
  }
  // After all refusals, the earlier good publication (version 1.0.0) is still what players get.
  EXPECT_EQ(nlohmann::json::parse(client().Get("/manifest", bearer(player_))->body)["version"], "1.0.0");
  EXPECT_EQ(publish(op_, "")->status, 400);
}

TEST(ManifestValidator, PathsThatStayInsideTheInstallation) {
  // Both slash kinds are accepted as separators. Dot files and ".." inside a longer name stay
  // inside the installation.
  for (const char* ok : {"a.txt", "Velquo/x64/elementclient_64.exe", "data\\pack.pck", "dir/.hidden", "a..b/c"})
    EXPECT_TRUE(is_safe_relative_path(ok)) << ok;
  // Refused are absolute, UNC and drive paths (with or without a slash), any "." or ".." segment,
  // "..." and ".. " segments, empty segments from "//" or a trailing slash, and control characters
  // such as a tab.
  for (const char* bad : {"", "/abs", "\\abs", "\\\\server\\share\\x", "//server/share", "C:\\x", "c:x", "../x",
                          "a/../../x", "a\\..\\x", "a/..", "a//b", "./a", "a/./b", "a/...", "a/.. /b", "a/b/", "a\tb"})
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
}

TEST(ManifestValidator, ShapeSizesHashesAndChunkCover) {
  auto base = manifest_with("1", "f.bin");
  EXPECT_TRUE(validate_manifest(base.dump()).ok);

  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
  };
  // Each edit breaks exactly one rule of the base manifest: required fields, lowercase
  // 64-character hashes, non-negative integer sizes, unique paths, and chunks starting at 0 that
  // cover the size without gaps or overrun.
  const Case cases[] = {
      {"no version", [](auto& m) { m.erase("version"); }},
      {"files not array", [](auto& m) { m["files"] = "x"; }},
      {"short hash", [](auto& m) { m["files"][0]["hash"] = "abc"; }},
      {"upper-case hash", [](auto& m) { m["files"][0]["hash"] = std::string(64, 'A'); }},
      {"negative size", [](auto& m) { m["files"][0]["size"] = -1; }},
      {"fractional size", [](auto& m) { m["files"][0]["size"] = 1.5; }},
      {"no download address", [](auto& m) { m["files"][0].erase("downloadUrl"); }},
      {"chunk gap", [](auto& m) { m["files"][0]["chunks"][0]["offset"] = 1; }},
      {"chunks short of the file", [](auto& m) { m["files"][0]["size"] = 11; }},
      {"chunk past the end", [](auto& m) { m["files"][0]["chunks"][0]["size"] = 11; }},
      {"duplicate path", [](auto& m) { m["files"].push_back(m["files"][0]); }},
  };
  for (const auto& c : cases) {
    auto m = base;
    c.edit(m);
    auto check = validate_manifest(m.dump());
    EXPECT_FALSE(check.ok) << c.what;
    EXPECT_FALSE(check.error.empty()) << c.what;
  }
  // An empty file with no chunks, and a file whose chunks are not listed, are fine.
  auto m = base;
  // A zero-size file with an empty chunk list passes the cover check trivially.
  m["files"][0]["size"] = 0;
  m["files"][0]["chunks"] = nlohmann::json::array();
  EXPECT_TRUE(validate_manifest(m.dump()).ok);
  // With the chunk list still empty, a size of 5000 also passes. An empty list is taken as "not
  // listed", not as "covers nothing".
  m["files"][0]["size"] = 5000;
  EXPECT_TRUE(validate_manifest(m.dump()).ok);
}

class UpdaterRoutesTest : public ServiceTest {
 protected:
  // Records are keyed by platform; "" is the default record and linux-x86_64 has its own file. The
  // release file and folder are served under /releases/.
  void adjust(Settings& s) override {
    s.release_records[""] = s.data_dir / "release.json";
    s.release_records["linux-x86_64"] = s.data_dir / "release-linux.json";
    s.release_file = s.data_dir / "updater.exe";
    s.releases_dir = s.data_dir / "releases";
  }
};

TEST_F(UpdaterRoutesTest, AnnouncesOnlyANewerLauncher) {
  const std::string path = "/updater/windows-x86_64/0.6.0?tenantId=4";
  // No record published yet: an error the operator can see, not a crash.
  EXPECT_EQ(client().Get(path)->status, 500);

  // Until this record is written the endpoint answers 500. From here, 0.6.0 gets 200 with the
  // record, while 0.6.1 and 0.10.0 get 204.
  nlohmann::json record = {
      {"version", "0.6.1"},
      {"notes", "Correções"},
      {"pub_date", "2026-12-01T10:00:00Z"},
      {"platforms", {{"windows-x86_64", {{"url", base() + "/releases/updater.exe"}, {"signature", "c2ln"}}}}}};
  std::ofstream(settings_.release_records[""]) << record.dump();
  auto newer = client().Get(path);
  ASSERT_EQ(newer->status, 200);
  EXPECT_EQ(nlohmann::json::parse(newer->body)["version"], "0.6.1");
  EXPECT_EQ(client().Get("/updater/windows-x86_64/0.6.1?tenantId=4")->status, 204);
  // 0.10.0 must count as newer than 0.6.1. That holds only if versions are compared by number, not
  // as text.
  EXPECT_EQ(client().Get("/updater/windows-x86_64/0.10.0?tenantId=4")->status, 204);
  // linux-x86_64 reads its own record path, so the existing default record does not answer for it.
  EXPECT_EQ(client().Get("/updater/linux-x86_64/0.6.0?tenantId=4")->status, 500) << "its own record, not yet published";
  std::ofstream(settings_.release_records["linux-x86_64"]) << nlohmann::json{{"version", "0.7.0"}, {"url", "u"}, {"signature", "s"}}.dump();
  EXPECT_EQ(nlohmann::json::parse(client().Get("/updater/linux-x86_64/0.6.0?tenantId=4")->body)["version"], "0.7.0");

  // /releases/updater.exe serves release_file itself, wherever it lives.
  std::ofstream(settings_.release_file, std::ios::binary) << "MZ launcher";
  auto exe = client().Get("/releases/updater.exe");
  EXPECT_EQ(exe->status, 200);
  EXPECT_EQ(exe->body, "MZ launcher");
  // The sidecar fetches the signature beside the release.
  EXPECT_EQ(client().Get("/releases/updater.exe.sig")->status, 404);
  // The .sig is looked up as release_file's path plus ".sig". It answered 404 until this file was
  // written.
  std::ofstream(settings_.release_file.string() + ".sig", std::ios::binary) << "untrusted comment: x\n";
  auto sig = client().Get("/releases/updater.exe.sig");
  EXPECT_EQ(sig->status, 200);
  EXPECT_EQ(sig->body, "untrusted comment: x\n");
}

TEST_F(UpdaterRoutesTest, ServesEveryPlatformsReleaseFilesByPlainName) {
  // Any file in releases_dir is served by its plain name.
  std::filesystem::create_directories(settings_.releases_dir);
  std::ofstream(settings_.releases_dir / "updater", std::ios::binary) << "ELF launcher";
  std::ofstream(settings_.releases_dir / "updater.sig", std::ios::binary) << "sig";
  std::ofstream(settings_.releases_dir / ".hidden", std::ios::binary) << "no";
  EXPECT_EQ(client().Get("/releases/updater")->body, "ELF launcher");
  EXPECT_EQ(client().Get("/releases/updater.sig")->body, "sig");
  // A missing release answers 404 with a JSON body whose success is false.
  auto missing = client().Get("/releases/updater-0.9.0");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(body_of(missing)["success"], false) << "a JSON error the launcher can show";
  // A dot file and ".." paths, raw or encoded, are all 404, so release.json in data_dir stays
  // unreachable.
  for (const char* path : {"/releases/.hidden", "/releases/..%2Frelease.json", "/releases/../release.json"})
    EXPECT_EQ(client().Get(path)->status, 404) << path;
}

TEST_F(ServiceTest, UpdateEndpointWithoutARecordAnswersNoUpdate) {
  // With no release records configured, the updater endpoint answers "no update" rather than an
  // error.
  EXPECT_EQ(client().Get("/updater/windows-x86_64/0.6.0?tenantId=4")->status, 204);
}

TEST_F(ServiceTest, AvatarIsAnSvgOfTheInitial) {
  // The first character of the decoded name is a two-byte UTF-8 letter. It must appear whole as
  // the avatar's text, not cut to its first byte.
  auto res = client().Get("/avatar/api/?name=%C3%A9lio%20%3Cb%3E&background=random");
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(res->body.find(">\xC3\xA9</text>"), std::string::npos);
  // A '<' initial is written as &lt; so it cannot open markup inside the SVG.
  auto escaped = client().Get("/avatar/api/?name=%3Cscript&background=random");
  EXPECT_NE(escaped->body.find("&lt;</text>"), std::string::npos);
}

}  // namespace
}  // namespace game_service::test

namespace game_service::test {
namespace {

namespace sg = updater::signing;

// With the manifest key configured, the service publishes only what the launchers would accept, keeps
// the signature beside the manifest and answers it with GET /manifest in a header.
class SignedManifestRoutesTest : public ManifestRoutesTest {
 protected:
  // key_ is a member initialised at construction, so its public half is ready whenever adjust is
  // called.
  void adjust(Settings& s) override { s.manifest_key = key_.public_key; }

  // Places a manifest and, when `comment` is given, its signature by `signer` at "{address}.minisig".
  std::string signed_host(const std::string& name, const std::string& text, const char* comment, const sg::KeyPair* signer = nullptr) {
    const std::string url = host(name, text);
    // With a null `comment` no signature file is written. Otherwise the text is signed with
    // `signer`, or key_ when none is given.
    if (comment) host(name + ".minisig", sg::sign((signer ? *signer : key_).secret_key, text, comment));
    return url;
  }

  sg::KeyPair key_ = sg::generate_key_pair();
};

TEST_P(SignedManifestRoutesTest, PublishesOnlyWhatTheKeyVerifiesAndServesTheSignature) {
  const std::string v1 = manifest_with("1.0.0", "a.txt").dump();
  const std::string v2 = manifest_with("2.0.0", "a.txt").dump();
  const auto other = sg::generate_key_pair();
  // The trusted comment carries version, serial and expiry. Version 1.0.0 is published with serial
  // 5, and later cases are judged against that.
  ASSERT_EQ(publish(op_, signed_host("v1.json", v1, "manifest version:1.0.0 serial:5 expires:2999-01-01T00:00:00Z"))->status, 200);

  struct Case {
    const char* what;
    std::string url;
    const char* message;
  };
  // Each case fails one check: no signature, another key, a comment naming another version, an
  // expiry in the past, or serial 4 below the published 5. Each expects a fragment of the
  // service's message.
  const Case cases[] = {
      {"unsigned", signed_host("unsigned.json", v2, nullptr), "Manifesto sem assinatura"},
      {"another key", signed_host("other.json", v2, "manifest version:2.0.0 serial:6 expires:2999-01-01T00:00:00Z", &other), "outra chave"},
      {"another version", signed_host("mislabelled.json", v2, "manifest version:1.0.0 serial:6 expires:2999-01-01T00:00:00Z"), "não da versão"},
      {"expired", signed_host("expired.json", v2, "manifest version:2.0.0 serial:6 expires:2001-01-01T00:00:00Z"), "expirou"},
      {"lower serial", signed_host("older.json", v2, "manifest version:2.0.0 serial:4 expires:2999-01-01T00:00:00Z"), "menor que o do manifesto publicado"},
  };
  for (const auto& c : cases) {
    auto res = publish(op_, c.url);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 400) << c.what;
    EXPECT_NE(body_of(res).value("message", "").find(c.message), std::string::npos) << c.what << ": " << res->body;
  }

  auto got = client().Get("/manifest", bearer(player_));
  ASSERT_EQ(got->status, 200);
  EXPECT_EQ(got->body, v1) << "the current manifest stays, its body unchanged";
  std::string error;
  // The header may be the signature text or its base64. Verifying it against the served body with
  // key_ returns an empty string on success.
  const auto served = sg::parse_signature_or_base64(got->get_header_value("X-Manifest-Signature"), error);
  ASSERT_TRUE(served) << error;
  EXPECT_EQ(sg::verify(key_.public_key, *served, got->body), "");

  // Serial 6 is above 5, with a matching version and key, so v2 replaces v1.
  ASSERT_EQ(publish(op_, signed_host("v2.json", v2, "manifest version:2.0.0 serial:6 expires:2999-01-01T00:00:00Z"))->status, 200);
  EXPECT_EQ(client().Get("/manifest", bearer(player_))->body, v2);
}

TEST_P(ManifestRoutesTest, WithoutAKeyASignatureIsKeptAsItCameAndAnUnsignedManifestHasNoHeader) {
  const std::string text = manifest_with("1.0.0", "a.txt").dump();
  ASSERT_EQ(publish(op_, host("plain.json", text))->status, 200);
  EXPECT_FALSE(client().Get("/manifest", bearer(player_))->has_header("X-Manifest-Signature"));

  // No manifest key is configured, yet a signature found beside the manifest is still stored and
  // sent back as base64 of its text.
  const auto key = sg::generate_key_pair();
  const std::string signature = sg::sign(key.secret_key, text, "manifest version:1.0.0 serial:1 expires:2999-01-01T00:00:00Z");
  host("signed.json.minisig", signature);
  ASSERT_EQ(publish(op_, host("signed.json", text))->status, 200);
  EXPECT_EQ(client().Get("/manifest", bearer(player_))->get_header_value("X-Manifest-Signature"), sg::signature_base64(signature));

  // A .minisig that cannot be parsed makes the publication fail with 400, even without a key.
  host("garbled.json.minisig", "not a signature");
  EXPECT_EQ(publish(op_, host("garbled.json", text))->status, 400);
}

}  // namespace
// Each TEST_P of the two suites runs under every engine this macro instantiates.
ON_BOTH_ENGINES(SignedManifestRoutesTest);
ON_BOTH_ENGINES(ManifestRoutesTest);

}  // namespace game_service::test
