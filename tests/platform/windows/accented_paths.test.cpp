// Paths from the page with accents and characters outside Latin-1: each command and built-in service
// that takes one must reach the file the page named, not the name its UTF-8 bytes spell in the ANSI code
// page. The names on disk are read back with the wide API, independently of the host's own conversions.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "bridge/protocol.h"
#include "commands/command_test_support.h"
#include "commands/digest.h"
#include "platform/environment.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

std::string sha256_of(const std::string& data) {
  return commands::sha256_hex({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

json bytes_of(const std::string& text) {
  json out = json::array();
  for (const unsigned char c : text) out.push_back(c);
  return out;
}

// The names in `folder` as the system lists them.
std::set<std::wstring> names_in(const fs::path& folder) {
  std::set<std::wstring> out;
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW((folder.native() + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") out.insert(name);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return out;
}

bool is_folder(const fs::path& p) {
  const DWORD attributes = ::GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(WindowsAccentedPaths, CommandsAndServicesUseTheNamesThePageGave) {
  const auto origin = platform::environment_variable("UPDATER_TEST_FILE_SERVER");
  ASSERT_TRUE(origin && !origin->empty()) << "UPDATER_TEST_FILE_SERVER is not set: run scripts/test-windows.sh";
  test::TempProject project;
  test::BridgeHarness bridge;

  // "Ж", "東" and "ŝ" are in no Western code page; "ç" and "ã" are where a narrow path would mangle them.
  const std::string folder = "Jogos/Ação Ж";
  const std::string game = folder + "/Coração 東.pak";
  const std::string content = "conteúdo";
  const std::string served = test::as_text(test::seeded_bytes(500000, 7));  // the server's /small.bin
  const std::string url = *origin + "/small.bin";
  const auto service = [](const char* name, json message) {
    return json{{protocol::kServiceName, name}, {protocol::kServiceMessage, std::move(message)}};
  };
  // A file to patch: the served content with its first 1000 bytes spoiled, written through the wide API.
  std::string spoiled = served;
  spoiled.replace(0, 1000, 1000, '\0');
  const std::string chunk = served.substr(0, 65536);

  struct Row {
    std::string cmd;
    json args;
    json expected;  // the settled value; discarded: only success counts
  };
  const json any = json(json::value_t::discarded);
  const std::vector<Row> rows = {
      {"create_dir", {{"path", folder}}, nullptr},
      {"save_file", {{"path", game}, {"data", bytes_of(content)}}, nullptr},
      {"save_binary_file", {{"path", folder + "/anexo ŝ.bin"}, {"data", bytes_of("ab")}, {"append", true}}, nullptr},
      {"write_file_chunk", {{"path", folder + "/trecho ß.bin"}, {"offset", 0}, {"data", bytes_of("xyz")}}, nullptr},
      {"create_empty_file", {{"path", folder + "/vazio ŝ.bin"}, {"size", 10}}, nullptr},
      {"check_file_exists", {{"path", game}}, true},
      {"get_file_size", {{"path", game}}, content.size()},
      {"get_file_info", {{"path", game}}, any},
      {"read_file", {{"path", game}}, bytes_of(content)},
      {"read_file_chunk", {{"path", game}, {"offset", 0}, {"size", 4}}, bytes_of("cont")},
      {"hash_file", {{"path", game}}, sha256_of(content)},
      {"check_file_hash", {{"path", game}, {"expectedHash", sha256_of(content)}}, true},
      {"hash_file_chunks", {{"path", game}, {"chunks", {{0, 4}}}}, {sha256_of("cont")}},
      {"check_files",
       {{"files", {{{"path", game}, {"hash", sha256_of(content)}, {"chunks", {{0, content.size(), sha256_of(content)}}}}}}},
       {{{"exists", true}, {"size", content.size()}, {"hash", sha256_of(content)}, {"modified", json::array()}}}},
      {"copy_file", {{"from", game}, {"to", folder + "/cópia Ж.pak"}}, nullptr},
      {"rename_file", {{"from", folder + "/cópia Ж.pak"}, {"to", folder + "/renomeado 東.pak"}}, nullptr},
      {"remove_file", {{"path", folder + "/trecho ß.bin"}}, nullptr},
      {"get_free_space", {{"path", folder}}, any},
      {"download_file", {{"url", url}, {"path", folder + "/baixado Ж.bin"}, {"headers", json::array()}}, any},
      {"download_file_streaming",
       {{"url", url}, {"destinationPath", folder + "/fluxo Ж.bin"}, {"headers", json::object()}, {"onProgress", false}}, any},
      {"download_verified",
       {{"url", url}, {"destinationPath", folder + "/verificado 東.bin"}, {"headers", json::object()}, {"size", served.size()},
        {"hash", sha256_of(served)}, {"onProgress", false}},
       any},
      {"patch_file",
       {{"path", folder + "/remendo Ж.bin"}, {"size", served.size()}, {"hash", sha256_of(served)},
        {"chunks", {{0, chunk.size(), sha256_of(chunk), url}}}, {"headers", json::object()}},
       {{"chunks", {sha256_of(chunk)}}, {"finalHash", sha256_of(served)}, {"error", nullptr}}},
      {protocol::kServiceCommand, service("Fs", {{"cmd", "createDir"}, {"path", folder + "/serviço Ж"}, {"options", {{"recursive", true}}}}),
       nullptr},
      {protocol::kServiceCommand,
       service("Fs", {{"cmd", "writeFile"}, {"path", folder + "/serviço Ж/versão.json"}, {"contents", bytes_of("{}")}, {"options", json::object()}}),
       nullptr},
      {protocol::kServiceCommand, service("Fs", {{"cmd", "readTextFile"}, {"path", folder + "/serviço Ж/versão.json"}, {"options", json::object()}}),
       "{}"},
      {"read_version_file", {{"path", folder + "/serviço Ж/versão.json"}}, "{}"},
  };

  const fs::path on_disk = project.dir() / L"Jogos" / L"Ação Ж";
  for (const auto& row : rows) {
    if (row.cmd == "patch_file") test::write_text(on_disk / L"remendo Ж.bin", spoiled);
    SCOPED_TRACE(row.cmd + " " + row.args.dump());
    const auto r = bridge.call(row.cmd, row.args);
    ASSERT_TRUE(r.ok) << r.error;
    if (!row.expected.is_discarded()) {
      EXPECT_EQ(r.value, row.expected);
    }
  }

  ASSERT_TRUE(is_folder(on_disk));
  EXPECT_EQ(names_in(project.dir() / L"Jogos"), (std::set<std::wstring>{L"Ação Ж"}));
  EXPECT_EQ(names_in(on_disk), (std::set<std::wstring>{L"Coração 東.pak", L"anexo ŝ.bin", L"vazio ŝ.bin", L"renomeado 東.pak",
                                                        L"baixado Ж.bin", L"fluxo Ж.bin", L"verificado 東.bin", L"remendo Ж.bin",
                                                        L"serviço Ж"}));
  EXPECT_TRUE(is_folder(on_disk / L"serviço Ж"));
  EXPECT_EQ(names_in(on_disk / L"serviço Ж"), (std::set<std::wstring>{L"versão.json"}));
  EXPECT_EQ(test::read_text(on_disk / L"renomeado 東.pak"), content);
  EXPECT_EQ(test::read_text(on_disk / L"vazio ŝ.bin"), std::string(10, '\0'));
  for (const wchar_t* name : {L"baixado Ж.bin", L"fluxo Ж.bin", L"verificado 東.bin", L"remendo Ж.bin"}) {
    EXPECT_TRUE(test::read_text(on_disk / name) == served) << "a downloaded file differs from the served one";
  }

  // The host log names the files as UTF-8, as the page wrote them.
  const auto log = test::log_messages();
  const std::string verified_line = "Download verificado: " + folder + "/verificado 東.bin (500000 bytes)";
  EXPECT_NE(std::find(log.begin(), log.end(), verified_line), log.end()) << verified_line;
}

// The tools read their arguments from the wide command line: argv would hold the ANSI code page's
// rendering of these names.
TEST(WindowsAccentedPaths, ToolsTakeTheirPathArgumentsAsUtf8) {
  test::TempProject project;
  const fs::path keys = project.dir() / L"Chaves Ж";
  const fs::path game = project.dir() / L"Jogo ç" / L"pasta 東";
  fs::create_directories(keys);
  fs::create_directories(game);
  test::write_text(keys / L"versão 東.exe", "release");
  test::write_text(game / L"arquivo ŝ.pak", "pak");

  const fs::path release_tool = UPDATER_RELEASE_TOOL_EXE;
  const fs::path manifest_builder = test::program_beside_tests("manifest-builder.exe");
  struct Run {
    fs::path program;
    std::vector<std::string> args;
  };
  const std::vector<Run> runs = {
      {release_tool, {"keygen", "--unencrypted", "Chaves Ж/lançamento.pub", "Chaves Ж/lançamento.key"}},
      {release_tool, {"sign", "Chaves Ж/lançamento.key", "Chaves Ж/versão 東.exe"}},
      {release_tool, {"verify", "Chaves Ж/lançamento.pub", "Chaves Ж/versão 東.exe"}},
      {manifest_builder, {"--root", "Jogo ç", "--version", "1.0.0", "--base-url", "http://x", "--out", "Chaves Ж/manifesto ŝ.json"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.front());
    EXPECT_EQ(test::run_child(run.program, run.args, project.dir(), "", {{"UPDATER_RELEASE_KEY_PASSWORD", ""}}).exit_status, 0);
  }

  EXPECT_EQ(names_in(keys), (std::set<std::wstring>{L"lançamento.pub", L"lançamento.key", L"versão 東.exe", L"versão 東.exe.sig",
                                                     L"manifesto ŝ.json"}));
  // The manifest names the file as UTF-8 with '/' between the parts, as on every system.
  EXPECT_NE(test::read_text(keys / L"manifesto ŝ.json").find("\"pasta 東/arquivo ŝ.pak\""), std::string::npos);

  // The sidecar names the launcher it was given (here one it cannot update: the release is unreachable).
  const auto sidecar = test::run_child(UPDATER_SERVICE_EXE, {"http://127.0.0.1:1/updater.exe", "Instalação Ж/updater.exe", "9.9.9"}, project.dir());
  EXPECT_EQ(sidecar.exit_status, 1);
  EXPECT_NE(test::read_text(project.dir() / L".appconfig" / L"updater-service.log").find("Launcher: Instalação Ж/updater.exe"), std::string::npos);
}

}  // namespace
}  // namespace updater
