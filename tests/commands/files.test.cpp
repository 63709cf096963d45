/*
 * Exercises the bridge's file commands and checks three things for each call: the value or exact
 * error text it returns, the log lines it leaves, and the files left on disk under a temporary
 * project. The commands cover chunked and whole reads, appending or truncating saves, in-place
 * chunk writes, sizing, copying, renaming, removing, existence, size and info queries, and hash
 * checks. Each test gets a fresh TempProject and BridgeHarness from the FileCommands fixture, and
 * the relative paths it passes land under that project folder. Error strings are compared whole,
 * so they pin both the command's own prefix and the OS wording "... (os error N)". Several tests
 * also check what a failed call leaves: no new partial file, no temporary neighbour and an
 * untouched destination.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "commands/command_test_support.h"
#include "platform/file.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using test::log_messages;
using test::read_text;
using test::write_text;

// The OS error texts that follow a command's own prefix. They are kept once here so every
// expectation spells them the same way.
const std::string kNoEntry = "No such file or directory (os error 2)";
const std::string kIsDir = "Is a directory (os error 21)";

json bytes_of(const std::string& s) {
  json a = json::array();
  for (const unsigned char c : s) a.push_back(c);
  return a;
}

// Fresh project folder and bridge for every test, so files written by one test are never seen by
// another.
class FileCommands : public ::testing::Test {
 protected:
  test::TempProject project;
  test::BridgeHarness bridge;
};

TEST_F(FileCommands, ReadFileChunkResultsAndLogLines) {
  // An empty file and a three-byte file give the edges: an offset equal to the file size is
  // refused, even offset 0 on an empty file.
  write_text(project / "empty.bin", "");
  write_text(project / "abc.bin", "abc");
  // A null result marks a case that must fail; then error holds the text. Otherwise last_log holds
  // the success line.
  struct Case {
    std::string path;
    std::uint64_t offset, size;
    json result;        // null when the call fails
    std::string error;  // the failure text, also the last log line
    std::string last_log;
  };
  // Any offset at or past the file size fails before reading, whatever the size asked. A size that
  // runs past the end is cut to what remains: offset 2 with size 10 on "abc" reads 3 - 2 = 1 byte,
  // "c". Size 0 at a valid offset still succeeds with an empty array. A missing file fails at open
  // and names the path it was given.
  const std::vector<Case> cases = {
      {"empty.bin", 0, 10, nullptr, "Invalid offset 0 for file size 0", ""},
      {"empty.bin", 7, 0, nullptr, "Invalid offset 7 for file size 0", ""},
      {"abc.bin", 3, 1, nullptr, "Invalid offset 3 for file size 3", ""},
      {"abc.bin", 2, 10, bytes_of("c"), "", "Successfully read 1 bytes at offset 2"},
      {"abc.bin", 1, 0, json::array(), "", "Successfully read 0 bytes at offset 1"},
      {"abc.bin", 0, 3, bytes_of("abc"), "", "Successfully read 3 bytes at offset 0"},
      {"missing.bin", 0, 1, nullptr, "Failed to open file missing.bin: " + kNoEntry, ""},
  };
  // The log is cleared before each call, so exactly this call's two lines are counted: the request
  // line, then either the error or the success line.
  for (const auto& c : cases) {
    test::clear_log();
    const auto r = bridge.call("read_file_chunk", {{"path", c.path}, {"offset", c.offset}, {"size", c.size}});
    const auto log = log_messages();
    // Streaming path and offset into the failure message tells which case broke.
    ASSERT_EQ(log.size(), 2u) << c.path << " " << c.offset;
    EXPECT_EQ(log[0], "Reading chunk from " + c.path + ": offset=" + std::to_string(c.offset) + ", size=" + std::to_string(c.size));
    if (c.result.is_null()) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.error);
      // The failure text returned to the caller is also written as the second log line.
      EXPECT_EQ(log[1], c.error);
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value, c.result);
      EXPECT_EQ(log[1], c.last_log);
    }
  }
  // A directory opens for reading on Linux but does not read.
  write_text(project / "dir/inside", "x");
  // On a directory the failure comes at the read step, so the error carries the read prefix and
  // the offset, size and file_size context.
  const auto r = bridge.call("read_file_chunk", {{"path", "dir"}, {"offset", 0}, {"size", 1}});
  EXPECT_FALSE(r.ok);
  // rfind(prefix, 0) == 0 is a starts-with test. Only the prefix is compared, because the size
  // reported for a directory depends on the file system.
  EXPECT_EQ(r.error.rfind("Failed to read chunk: " + kIsDir + " (offset=0, size=1, file_size=", 0), 0u) << r.error;
}

TEST_F(FileCommands, SaveBinaryFileAppendsOrTruncatesAndLogs) {
  // The first append to a path whose folders sub/deep do not exist yet succeeds, so the command
  // creates the missing parents.
  EXPECT_TRUE(bridge.call("save_binary_file", {{"path", "sub/deep/a.bin"}, {"data", bytes_of("12")}, {"append", true}}).ok);
  EXPECT_TRUE(bridge.call("save_binary_file", {{"path", "sub/deep/a.bin"}, {"data", bytes_of("345")}, {"append", true}}).ok);
  EXPECT_EQ(read_text(project / "sub/deep/a.bin"), "12345");
  // append false truncates before writing: "12345" becomes "z".
  EXPECT_TRUE(bridge.call("save_binary_file", {{"path", "sub/deep/a.bin"}, {"data", bytes_of("z")}, {"append", false}}).ok);
  EXPECT_EQ(read_text(project / "sub/deep/a.bin"), "z");
  // One log line per successful save, giving the byte count and the path as passed.
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"Salvando 2 bytes em sub/deep/a.bin", "Salvando 3 bytes em sub/deep/a.bin",
                                                      "Salvando 1 bytes em sub/deep/a.bin"}));

  // append has no default: the argument check fails before anything is opened, so b.bin is never
  // created.
  const auto missing = bridge.call("save_binary_file", {{"path", "b.bin"}, {"data", bytes_of("1")}});
  EXPECT_EQ(missing.error, "invalid args `append` for command `save_binary_file`: command save_binary_file missing required key append");
  EXPECT_FALSE(fs::exists(project / "b.bin"));

  // A folder at the target path fails at open with the is-a-directory text.
  fs::create_directory(project / "dir");
  EXPECT_EQ(bridge.call("save_binary_file", {{"path", "dir"}, {"data", bytes_of("1")}, {"append", false}}).error,
            "Erro ao abrir arquivo: " + kIsDir);
}

TEST_F(FileCommands, WriteFileChunkPatchesInPlaceAndNeverCreatesFolders) {
  write_text(project / "f.bin", "abcdef");
  // Overwrites in place without truncating: "XY" at offset 2 turns "abcdef" into "abXYef", and the
  // length stays 6.
  EXPECT_TRUE(bridge.call("write_file_chunk", {{"path", "f.bin"}, {"offset", 2}, {"data", bytes_of("XY")}}).ok);
  EXPECT_EQ(read_text(project / "f.bin"), "abXYef");
  // Writing at offset 8 into a 6-byte file leaves a 2-byte gap read back as zero bytes, for a
  // length of 8 + 1 = 9. The explicit length 9 keeps the embedded NULs in the expected string.
  EXPECT_TRUE(bridge.call("write_file_chunk", {{"path", "f.bin"}, {"offset", 8}, {"data", bytes_of("Z")}}).ok);
  EXPECT_EQ(read_text(project / "f.bin"), std::string("abXYef\0\0Z", 9));
  // A missing file is created when its folder exists.
  EXPECT_TRUE(bridge.call("write_file_chunk", {{"path", "new.bin"}, {"offset", 0}, {"data", bytes_of("n")}}).ok);
  EXPECT_EQ(read_text(project / "new.bin"), "n");
  EXPECT_EQ(bridge.call("write_file_chunk", {{"path", "nope/x.bin"}, {"offset", 0}, {"data", bytes_of("n")}}).error,
            "Erro ao abrir arquivo: " + kNoEntry);
  EXPECT_FALSE(fs::exists(project / "nope"));
  // A negative offset is refused while the arguments are decoded. Only the prefix is compared,
  // because the decoder's detail follows it.
  EXPECT_EQ(bridge.call("write_file_chunk", {{"path", "f.bin"}, {"offset", -1}, {"data", bytes_of("n")}}).error.rfind(
                "invalid args `offset` for command `write_file_chunk`: ", 0),
            0u);
}

TEST_F(FileCommands, SaveAndReadWholeFiles) {
  // 70000 deterministic bytes from seed 1, enough to span more than one buffer of a simple read.
  const auto data = test::seeded_bytes(70000, 1);
  ASSERT_TRUE(bridge.call("save_file", {{"path", "a/b/c.bin"}, {"data", data}}).ok);
  // Saving 10 bytes over the 70000-byte file must replace the content, not overwrite its start, so
  // read_file returns exactly those 10 bytes.
  ASSERT_TRUE(bridge.call("save_file", {{"path", "a/b/c.bin"}, {"data", json(std::vector<std::uint8_t>(data.begin(), data.begin() + 10))}}).ok);
  const auto r = bridge.call("read_file", {{"path", "a/b/c.bin"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, json(std::vector<std::uint8_t>(data.begin(), data.begin() + 10)));
  ASSERT_TRUE(bridge.call("save_file", {{"path", "big.bin"}, {"data", data}}).ok);
  EXPECT_EQ(bridge.call("read_file", {{"path", "big.bin"}}).value, json(data));
  // The new content went in through a neighbour file renamed over the old one; none is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(project / "a" / "b"), fs::directory_iterator()), 1);
  // A save that cannot be made (the path is a folder) changes nothing there.
  fs::create_directory(project / "dir.bin");
  EXPECT_FALSE(bridge.call("save_file", {{"path", "dir.bin"}, {"data", data}}).ok);
  EXPECT_TRUE(fs::is_directory(project / "dir.bin"));
  // read_file returns the bare OS text with no prefix.
  EXPECT_EQ(bridge.call("read_file", {{"path", "missing"}}).error, kNoEntry);
  // A file that never ends is refused once it passes what one whole read may hold.
  EXPECT_EQ(bridge.call("read_file", {{"path", "/dev/zero"}}).error, platform::kWholeReadLimitText);
}

TEST_F(FileCommands, CreateEmptyFileSetsTheLength) {
  write_text(project / "f.bin", "abcdef");
  // Growing from 6 to 8 bytes keeps the old content and pads with zero bytes. Size 0 on the next
  // call empties the file.
  ASSERT_TRUE(bridge.call("create_empty_file", {{"path", "f.bin"}, {"size", 8}}).ok);
  EXPECT_EQ(read_text(project / "f.bin"), std::string("abcdef\0\0", 8));
  ASSERT_TRUE(bridge.call("create_empty_file", {{"path", "f.bin"}, {"size", 0}}).ok);
  EXPECT_EQ(read_text(project / "f.bin"), "");
  // Missing parent folders x/y are created first.
  ASSERT_TRUE(bridge.call("create_empty_file", {{"path", "x/y/g.bin"}, {"size", 3}}).ok);
  EXPECT_EQ(fs::file_size(project / "x/y/g.bin"), 3u);
  // plain is a regular file used as a parent. With plain/g.bin the parent already exists, so the
  // failure comes when the file is created. With plain/sub/g.bin the failure comes earlier, when
  // the folder plain/sub is created. The two prefixes tell which step failed.
  write_text(project / "plain", "");
  EXPECT_EQ(bridge.call("create_empty_file", {{"path", "plain/g.bin"}, {"size", 3}}).error,
            "Erro ao criar arquivo: Not a directory (os error 20)");
  EXPECT_EQ(bridge.call("create_empty_file", {{"path", "plain/sub/g.bin"}, {"size", 3}}).error,
            "Erro ao criar diretório: Not a directory (os error 20)");
}

// A call that fails after it created its file removes it again; a file that was there keeps its bytes.
TEST_F(FileCommands, FailedWritesLeaveNoNewFileBehind) {
  // The largest 64-bit value, which the OS refuses as a length or seek position with the Invalid
  // argument text expected below.
  const std::uint64_t too_far = UINT64_MAX;
  const std::string invalid = "Invalid argument (os error 22)";
  write_text(project / "old.bin", "abc");
  // Each failure is run once on a file the call must create and once on a file that already
  // exists. Afterwards new.bin must be gone and old.bin must still read "abc".
  for (const char* path : {"new.bin", "old.bin"}) {
    // This fails at the length step, after the file was opened or created.
    EXPECT_EQ(bridge.call("create_empty_file", {{"path", path}, {"size", too_far}}).error, "Erro ao definir tamanho do arquivo: " + invalid);
    EXPECT_EQ(bridge.call("write_file_chunk", {{"path", path}, {"offset", too_far}, {"data", bytes_of("x")}}).error,
              "Erro ao posicionar no arquivo: " + invalid);
    // Past the largest file the file system allows: the seek (ext4) or the write (tmpfs) fails.
    const auto past = bridge.call("write_file_chunk", {{"path", path}, {"offset", std::uint64_t{1} << 62}, {"data", bytes_of("x")}});
    // Which step fails at 2^62 depends on the file system, so either message is accepted.
    EXPECT_TRUE(past.error == "Erro ao posicionar no arquivo: " + invalid || past.error == "Erro ao escrever chunk: File too large (os error 27)")
        << past.error;
  }
  EXPECT_FALSE(fs::exists(project / "new.bin"));
  EXPECT_EQ(read_text(project / "old.bin"), "abc");
}

TEST_F(FileCommands, CopyFileReplacesAndCreatesFolders) {
  write_text(project / "from.bin", "new");
  write_text(project / "to.bin", "old content");
  // Replacing "old content" with "new" leaves exactly "new", with no leftover tail.
  ASSERT_TRUE(bridge.call("copy_file", {{"from", "from.bin"}, {"to", "to.bin"}}).ok);
  EXPECT_EQ(read_text(project / "to.bin"), "new");
  ASSERT_TRUE(bridge.call("copy_file", {{"from", "from.bin"}, {"to", "d1/d2/to.bin"}}).ok);
  EXPECT_EQ(read_text(project / "d1/d2/to.bin"), "new");
  // A failed copy leaves the destination as it was, and no neighbour file beside it.
  EXPECT_EQ(bridge.call("copy_file", {{"from", "missing"}, {"to", "to.bin"}}).error, "Erro ao copiar arquivo: " + kNoEntry);
  // A folder as the source also fails. Only the prefix is compared.
  EXPECT_EQ(bridge.call("copy_file", {{"from", "d1"}, {"to", "to.bin"}}).error.rfind("Erro ao copiar arquivo: ", 0), 0u);
  // The destination still holds what the last successful copy wrote.
  EXPECT_EQ(read_text(project / "to.bin"), "new");
  // Walks the whole project to confirm that no entry whose name contains ".tmp-" is left after the
  // failed copies.
  for (const auto& entry : fs::recursive_directory_iterator(project.dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
  // A read-only source is copied all the same (its permissions come along).
  fs::permissions(project / "from.bin", fs::perms::owner_read);
  // The source is owner-read-only, and copying it still succeeds.
  ASSERT_TRUE(bridge.call("copy_file", {{"from", "from.bin"}, {"to", "ro.bin"}}).ok);
  EXPECT_EQ(read_text(project / "ro.bin"), "new");
}

TEST_F(FileCommands, RenameFileMovesReplacesAndLogs) {
  write_text(project / "to.bin", "keep");
  // A missing source is caught before anything else, with its own text naming the path, and to.bin
  // keeps "keep".
  EXPECT_EQ(bridge.call("rename_file", {{"from", "missing"}, {"to", "to.bin"}}).error, "Arquivo de origem não existe: missing");
  EXPECT_EQ(read_text(project / "to.bin"), "keep");

  write_text(project / "from.bin", "moved");
  // Cleared so that only this rename's three log lines are compared. The middle line shows that an
  // existing destination is noticed.
  test::clear_log();
  ASSERT_TRUE(bridge.call("rename_file", {{"from", "from.bin"}, {"to", "to.bin"}}).ok);
  EXPECT_EQ(read_text(project / "to.bin"), "moved");
  EXPECT_FALSE(fs::exists(project / "from.bin"));
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"Movendo arquivo de from.bin para to.bin", "Arquivo destino já existe, removendo...",
                                                      "Arquivo movido com sucesso"}));

  // Folders n1/n2 are created for the destination.
  ASSERT_TRUE(bridge.call("rename_file", {{"from", "to.bin"}, {"to", "n1/n2/x.bin"}}).ok);
  EXPECT_EQ(read_text(project / "n1/n2/x.bin"), "moved");

  // The rename replaces the destination in one step: when it fails, the destination is still there.
  write_text(project / "folder/inside", "x");
  // Renaming a folder over a file fails with the bare OS text, and neither side changes.
  EXPECT_EQ(bridge.call("rename_file", {{"from", "folder"}, {"to", "n1/n2/x.bin"}}).error, "Not a directory (os error 20)");
  EXPECT_EQ(read_text(project / "n1/n2/x.bin"), "moved");
  EXPECT_EQ(read_text(project / "folder/inside"), "x");
}

TEST_F(FileCommands, RemoveCreateAndInspect) {
  // Removing a missing path gives the prefixed no-entry text.
  EXPECT_EQ(bridge.call("remove_file", {{"path", "missing"}}).error, "Erro ao remover arquivo: " + kNoEntry);
  ASSERT_TRUE(bridge.call("create_dir", {{"path", "a/b/c"}}).ok);
  // Creating a folder that already exists succeeds again.
  ASSERT_TRUE(bridge.call("create_dir", {{"path", "a/b/c"}}).ok);
  EXPECT_EQ(bridge.call("remove_file", {{"path", "a/b/c"}}).error, "Erro ao remover arquivo: " + kIsDir);
  EXPECT_TRUE(fs::is_directory(project / "a/b/c"));
  write_text(project / "file", "12345");
  // create_dir over an existing file fails with bare OS text, and so does a path under a file.
  EXPECT_EQ(bridge.call("create_dir", {{"path", "file"}}).error, "File exists (os error 17)");
  EXPECT_EQ(bridge.call("create_dir", {{"path", "file/sub"}}).error, "Not a directory (os error 20)");

  // Folders count as existing, as files do.
  EXPECT_EQ(bridge.call("check_file_exists", {{"path", "a/b"}}).value, true);
  EXPECT_EQ(bridge.call("check_file_exists", {{"path", "file"}}).value, true);
  EXPECT_EQ(bridge.call("check_file_exists", {{"path", "nope"}}).value, false);
  // The answers come back in the order of the paths given.
  EXPECT_EQ(bridge.call("check_files_exist", {{"paths", {"nope", "a/b", "file"}}}).value, json({false, true, true}));
  EXPECT_EQ(bridge.call("get_file_size", {{"path", "file"}}).value, 5);
  // A missing file gives the bare OS text, not a size.
  EXPECT_EQ(bridge.call("get_file_size", {{"path", "nope"}}).error, kNoEntry);
  ASSERT_TRUE(bridge.call("remove_file", {{"path", "file"}}).ok);
  EXPECT_FALSE(fs::exists(project / "file"));
}

TEST_F(FileCommands, GetFileInfoInMilliseconds) {
  write_text(project / "f.bin", "abc");
  // Sets the access and modification times of f.bin to the same instant; flag 0 follows symlinks.
  const auto set_mtime = [&](time_t sec, long nsec) {
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (project / "f.bin").c_str(), times, 0), 0);
  };
  set_mtime(1700000000, 123987654);
  // Milliseconds are truncated: 1700000000 s × 1000 + 123987654 ns / 1000000 = 1700000000123, so
  // the 0.987654 ms is dropped, not rounded. Comparing the dumped text also fixes the key order,
  // size first.
  EXPECT_EQ(bridge.call("get_file_info", {{"path", "f.bin"}}).value.dump(), R"({"size":3,"modified":1700000000123})");
  set_mtime(-5, 0);
  // A time 5 s before the epoch cannot be counted in milliseconds since it, so the command reports
  // the conversion error instead of a negative number.
  EXPECT_EQ(bridge.call("get_file_info", {{"path", "f.bin"}}).error, "Erro ao converter data: second time provided was later than self");
  EXPECT_EQ(bridge.call("get_file_info", {{"path", "nope"}}).error, "Erro ao ler arquivo: " + kNoEntry);
}

TEST_F(FileCommands, CheckFileHash) {
  write_text(project / "abc.txt", "abc");
  write_text(project / "empty.txt", "");
  // Lowercase hex digests that the command accepts for "abc" and for empty content, as the true
  // cases below show.
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  struct Case {
    const char* path;
    std::string expected;
    bool result;
  };
  std::string upper = abc;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The match is on exact text: an uppercased digest or a trailing space gives false. A missing
  // file answers false rather than failing, even with an empty expected string.
  const std::vector<Case> cases = {
      {"abc.txt", abc, true},   {"abc.txt", upper, false}, {"abc.txt", abc + " ", false},
      {"empty.txt", empty, true}, {"missing", empty, false}, {"missing", "", false},
  };
  for (const auto& c : cases) {
    const auto r = bridge.call("check_file_hash", {{"path", c.path}, {"expectedHash", c.expected}});
    // Every case must succeed as a call; only the boolean varies.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, c.result) << c.path << " " << c.expected;
  }
}

}  // namespace
}  // namespace updater
