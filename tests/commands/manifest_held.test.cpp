// The manifest the host reads, checks and holds for the page: its checks, its pages of files, and the
// version record written from it.
#include <gtest/gtest.h>

#include "commands/command_test_support.h"
#include "commands/manifest_held.h"

namespace updater {
namespace {

using commands::hold_manifest;
using commands::read_held_manifest;

// 64 lowercase hex digits is the shape the checks accept; an uppercase hash of the same length is
// refused below.
const std::string kHash(64, 'a');
const std::string kOther(64, 'b');

// Builds an entry that passes every check: one chunk covering the whole size, or an empty chunk
// list for a zero-size file, so the chunks always add up to size.
json file_entry(const std::string& path, std::uint64_t size = 10) {
  return {{"path", path},
          {"hash", kHash},
          {"size", size},
          {"downloadUrl", "http://f/" + path},
          {"chunks", size == 0 ? json::array() : json::array({{{"offset", 0}, {"size", size}, {"hash", kOther}, {"url", "http://f/c"}}})}};
}

// The version defaults to "1.0"; tests pass an empty string or a number to reach the version
// check.
std::string manifest_text(const json& files, const json& version = "1.0") {
  return json({{"version", version}, {"files", files}}).dump();
}

TEST(HeldManifest, RefusesTheFirstBadEntryWithThePagesReasons) {
  const json good = file_entry("a.pck");
  auto with = [&](const char* member, const json& value) {
    json entry = good;
    entry[member] = value;
    return entry;
  };
  auto chunk_with = [&](const char* member, const json& value) {
    json entry = good;
    entry["chunks"][0][member] = value;
    return entry;
  };
  json no_size = good;
  no_size.erase("size");
  // Entries are numbered from 1, so the bad entry in second place is "entrada 2". A size must be
  // whole, non-negative and below 2^41, so 2199023255552 is refused, and a missing size prints as
  // undefined. The only chunk must start at 0 and cover all 10 bytes, so offset 1 or size 9 both
  // break the match.
  const std::vector<std::pair<json, std::string>> cases = {
      {json(7), "entrada 2 não é um objeto"},
      {with("path", 3), "entrada 2 sem caminho"},
      {with("path", "a\nb"), "caractere de controle no caminho \"a\\nb\""},
      {with("path", "a\xc2\x85" "b"), "caractere de controle no caminho \"a\xc2\x85" "b\""},
      {with("size", -1), "tamanho inválido (-1) em a.pck"},
      {with("size", 1.5), "tamanho inválido (1.5) em a.pck"},
      {no_size, "tamanho inválido (undefined) em a.pck"},
      {with("size", std::uint64_t{1} << 41), "tamanho inválido (2199023255552) em a.pck"},
      {with("hash", std::string(64, 'A')), "hash inválido em a.pck"},
      {with("downloadUrl", ""), "endereço de download ausente em a.pck"},
      {with("chunks", nullptr), "lista de chunks ausente em a.pck"},
      {chunk_with("offset", 1), "lista de chunks não corresponde ao tamanho em a.pck"},
      {chunk_with("size", 9), "lista de chunks não corresponde ao tamanho em a.pck"},
      {chunk_with("hash", "x"), "hash de chunk inválido em a.pck"},
      {chunk_with("url", ""), "endereço de chunk ausente em a.pck"},
  };
  for (const auto& [bad, reason] : cases) {
    // The bad entry second, another bad one after it: the first bad one is named.
    const auto held = read_held_manifest(manifest_text(json::array({good, bad, json(nullptr)})));
    // received counts all three entries even though checking stopped at the second, and a refused
    // manifest keeps no files.
    EXPECT_EQ(held->problem, reason) << bad.dump();
    EXPECT_EQ(held->received, 3u);
    EXPECT_TRUE(held->files.empty());
  }
  EXPECT_EQ(read_held_manifest(manifest_text(json::array({good}), ""))->problem, "versão ausente ou inválida");
  EXPECT_EQ(read_held_manifest(manifest_text(json::array({good}), 2))->problem, "versão ausente ou inválida");
  // A whole size written as a float is a whole size.
  EXPECT_EQ(read_held_manifest(manifest_text(json::array({with("size", 10.0)})))->problem, "");

  // Text that is not JSON sets unreadable to a parser message; a top-level array, or a files
  // member that is an object, gets the fixed message instead.
  EXPECT_NE(read_held_manifest("{broken")->unreadable, "");
  EXPECT_EQ(read_held_manifest("[1]")->unreadable, "Manifesto inválido: lista de arquivos ausente");
  EXPECT_EQ(read_held_manifest(R"({"version":"1","files":{}})")->unreadable, "Manifesto inválido: lista de arquivos ausente");
}

TEST(HeldManifest, LeavesOutUnsafePathsKeepsTheRestInOrderAndReadsTheLastFilesMember) {
  const json files = json::array({file_entry("a/one.pck"), file_entry("../x"), file_entry("C:\\w.dll"), file_entry("/etc/passwd"),
                                  file_entry("a\\..\\x"), file_entry("zero", 0), file_entry("..a/ok")});
  json entry = file_entry("b");
  // index is carried into the held entry, while an unknown member such as extra is dropped.
  entry["index"] = {{"url", "http://f/b.idx"}, {"size", 5}, {"hash", kOther}};
  entry["extra"] = json::array({1, 2});
  json with_index = files;
  with_index.push_back(entry);
  const auto held = read_held_manifest(manifest_text(with_index));
  EXPECT_EQ(held->problem, "");
  EXPECT_EQ(held->version, "1.0");
  // received counts all eight entries, including the four left out.
  EXPECT_EQ(held->received, 8u);
  std::vector<std::string> kept;
  for (const auto& f : held->files) kept.push_back(f.path);
  EXPECT_EQ(kept, (std::vector<std::string>{"a/one.pck", "zero", "..a/ok", "b"}));
  const std::vector<std::pair<std::string, std::string>> ignored = {{"componente \"..\" no caminho", "../x"},
                                                                    {"letra de unidade no caminho", "C:\\w.dll"},
                                                                    {"caminho absoluto", "/etc/passwd"},
                                                                    {"componente \"..\" no caminho", "a\\..\\x"}};
  EXPECT_EQ(held->ignored, ignored);
  EXPECT_EQ(held->files.back().index["url"], "http://f/b.idx");
  EXPECT_TRUE(held->files.front().index.is_null());

  // As the page's reader takes JSON: a later member of the same name replaces the earlier one.
  const std::string twice = R"({"files":[)" + file_entry("old").dump() + R"(],"version":"2","files":[)" + file_entry("new").dump() + "]}";
  const auto last = read_held_manifest(twice);
  ASSERT_EQ(last->files.size(), 1u);
  EXPECT_EQ(last->files[0].path, "new");
  // received reflects only the later files list, which has one entry.
  EXPECT_EQ(last->received, 1u);
}

TEST(HeldManifest, AnswersPagesOfFilesAndWritesTheRecordFromTheManifestItHolds) {
  test::TempProject project;
  test::BridgeHarness bridge;
  json files = json::array();
  for (int i = 0; i < 5; ++i) files.push_back(file_entry("f" + std::to_string(i)));
  // A path twice: the later hash in the first one's place, as the page's map keeps it.
  json again = file_entry("f1");
  again["hash"] = kOther;
  files.push_back(again);
  // A non-ASCII path with quotes checks that paths pass through paging and the record's JSON
  // escaping unchanged.
  files.push_back(file_entry("ção \"q\""));
  const auto held = read_held_manifest(manifest_text(files, "2.0"));
  hold_manifest(held);
  // Reading identical text again yields the manifest already held rather than a newly read one.
  EXPECT_EQ(read_held_manifest(manifest_text(files, "2.0")), held) << "the same content is not read twice";

  const auto page = [&](std::uint64_t start, std::uint64_t count) {
    const auto answer = bridge.call("manifest_files", {{"id", held->id}, {"start", start}, {"count", count}});
    EXPECT_TRUE(answer.ok) << answer.error;
    std::vector<std::string> paths;
    for (const auto& f : answer.value) paths.push_back(f["path"]);
    return paths;
  };
  // Pages index the full list of seven, duplicate included: start 5 with count 100 gives the last
  // two, and a start at or past the end gives an empty page, not an error.
  EXPECT_EQ(page(0, 2), (std::vector<std::string>{"f0", "f1"}));
  EXPECT_EQ(page(5, 100), (std::vector<std::string>{"f1", "ção \"q\""}));
  EXPECT_EQ(page(7, 1), std::vector<std::string>{});
  EXPECT_EQ(page(99, 1), std::vector<std::string>{});
  const auto first = bridge.call("manifest_files", {{"id", held->id}, {"start", 0}, {"count", 1}}).value[0];
  // The entry comes back with the same members and values it was given, so it equals file_entry's
  // output.
  EXPECT_EQ(first, file_entry("f0")) << "an entry crosses as the page's FileEntry";
  EXPECT_EQ(bridge.call("manifest_files", {{"id", "gone"}, {"start", 0}, {"count", 1}}).error, "Manifesto não está mais disponível no host");

  const std::string path = (project / ".appconfig" / "version.json").string();
  ASSERT_TRUE(bridge.call("save_version_record", {{"path", path}, {"id", held->id}}).ok);
  json expected_files = json::object();
  // f1 appears twice; the record keeps the later hash, kOther, while every other path keeps kHash.
  for (int i = 0; i < 5; ++i) expected_files["f" + std::to_string(i)] = i == 1 ? kOther : kHash;
  expected_files["ção \"q\""] = kHash;
  // Byte for byte what the page's JSON.stringify(record, null, 2) gives.
  EXPECT_EQ(test::read_text(project / ".appconfig" / "version.json"), json({{"version", "2.0"}, {"files", expected_files}}).dump(2));
  EXPECT_EQ(bridge.call("read_recorded_version", {{"path", path}}).value, "2.0");

  // A manifest without files writes nothing; an unknown one fails and leaves the record as it was.
  const auto empty = read_held_manifest(manifest_text(json::array(), "3.0"));
  hold_manifest(empty);
  // The call succeeds, yet the record still reads 2.0 afterwards, so an empty manifest leaves the
  // file as it was.
  EXPECT_TRUE(bridge.call("save_version_record", {{"path", path}, {"id", empty->id}}).ok);
  EXPECT_EQ(bridge.call("save_version_record", {{"path", path}, {"id", "gone"}}).error, "Manifesto não está mais disponível no host");
  EXPECT_EQ(bridge.call("read_recorded_version", {{"path", path}}).value, "2.0");
}

TEST(HeldManifest, HeldFromItsSummaryReadsItsEntriesOnlyWhenAPageAsksForThem) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const std::string body = manifest_text(json::array({file_entry("x/a"), file_entry("../out"), file_entry("x/b")}), "4.0");
  // The summary counts kept files only: ../out is left out, so two of three.
  const json summary = commands::manifest_summary(*read_held_manifest(body));
  EXPECT_EQ(summary["files"], 2);
  // A summary binds to its exact content: one trailing space makes the body a different content.
  EXPECT_FALSE(commands::held_from_summary(summary, body + " ")) << "a summary names one content only";
  EXPECT_FALSE(commands::held_from_summary(json{{"id", summary["id"]}}, body)) << "nor is half a summary one";
  const auto pending = commands::held_from_summary(summary, body);
  ASSERT_TRUE(pending);
  // Held from its summary, the manifest has no entries yet, and a summary recomputed from it
  // equals the original.
  EXPECT_TRUE(pending->files.empty());
  EXPECT_EQ(commands::manifest_summary(*pending), summary);
  hold_manifest(pending);
  // Asking for a page makes the body be read: start 1 with count 5 over the two kept entries
  // returns x/b alone.
  const auto page = bridge.call("manifest_files", {{"id", summary["id"]}, {"start", 1}, {"count", 5}});
  ASSERT_TRUE(page.ok) << page.error;
  ASSERT_EQ(page.value.size(), 1u);
  EXPECT_EQ(page.value[0]["path"], "x/b");
  EXPECT_EQ(commands::held_manifest(summary["id"])->files.size(), 2u) << "read once, then held read";
}

TEST(HeldManifest, ReadsTheRecordsVersionAloneAndRefusesWhatThePageCountsAsNoRecord) {
  test::TempProject project;
  test::BridgeHarness bridge;
  const auto version_of = [&](const std::string& text) {
    test::write_text(project / "v.json", text);
    const auto answer = bridge.call("read_recorded_version", {{"path", "v.json"}});
    return answer.ok ? answer.value.get<std::string>() : "error: " + answer.error;
  };
  // Only the top-level version counts: one inside files is ignored, an empty string is a version,
  // and of two version members the later wins.
  EXPECT_EQ(version_of(R"({"version":"1.2","files":{"a":"b"}})"), "1.2");
  EXPECT_EQ(version_of(R"({"files":{"version":"x"},"version":""})"), "");
  EXPECT_EQ(version_of(R"({"version":"1","version":"2"})"), "2");
  // Truncated JSON, a numeric version, no version, an array and a bare string all give the same
  // no-version error.
  for (const char* broken : {R"({"version":"1",)", R"({"version":1})", R"({"files":{}})", R"(["version","1"])", "\"1\""}) {
    EXPECT_EQ(version_of(broken), "error: Registro de versão sem versão") << broken;
  }
  // A missing file passes the OS error text through instead of the no-version message.
  EXPECT_EQ(bridge.call("read_recorded_version", {{"path", "missing.json"}}).error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace updater
