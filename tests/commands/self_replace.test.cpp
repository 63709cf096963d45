/*
 * Exercises the bridge commands that swap a launcher or the running driver executable for a newer
 * file. ReplaceProject gives each test its own temporary folder through TMPDIR, so commands that
 * search for *.tmp.exe files look only there. BridgeHarness runs a command inside this test
 * process and returns its settlement. run_in_driver runs one command in a separate driver process,
 * for the commands that end the process instead of answering. Assertions check the files left
 * behind, the exit status and the lines written to the project's log.
 */
#include <sys/resource.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/host_log.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;

// A project with a private temporary folder, named to the process through TMPDIR.
struct ReplaceProject : TempProject {
  // Creates the folder before exporting TMPDIR, so commands that list it find an existing
  // directory; the final 1 makes setenv overwrite any value left by an earlier test.
  ReplaceProject() {
    fs::create_directories(temp());
    ::setenv("TMPDIR", temp().c_str(), 1);
  }
  // Removes TMPDIR so the variable does not outlive this project and point later tests at its
  // folder.
  ~ReplaceProject() { ::unsetenv("TMPDIR"); }
  fs::path temp() const { return dir() / "tmp"; }
  std::string log() const { return read_text(log_file_path(dir())); }
  // Matches a whole message: the "] " that follows the time stamp and the trailing newline must
  // both surround it. For example, logged("Arquivos encontrados: 1") does not match a line ending
  // in "Arquivos encontrados: 10".
  bool logged(const std::string& message) const { return log().find("] " + message + "\n") != std::string::npos; }
};

// Runs one command in a copy of the headless driver (so it is the "running executable" that may be
// replaced) and gives its exit status and the JSON lines it printed.
struct DriverRun {
  // Exit status of the child process as reported by run_child.
  int exit_status;
  // Each stdout line parsed as JSON; a line that is not JSON makes json::parse throw and fails the
  // test.
  std::vector<json> lines;
};
DriverRun run_in_driver(const fs::path& driver, const fs::path& project, const std::string& cmd, const json& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
  json request = args;
  request["cmd"] = cmd;
  // The driver echoes these ids as "fn" in its answer line, so tests tell success (2) from failure
  // (3) by that field.
  request["callback"] = 2;
  request["error"] = 3;
  // The request is one newline-terminated JSON line on stdin, and the project folder is the
  // child's working directory.
  const auto r = run_child(driver, {}, project, request.dump() + "\n", env);
  DriverRun out{r.exit_status, {}};
  std::stringstream in(r.out);
  for (std::string line; std::getline(in, line);) out.lines.push_back(json::parse(line));
  return out;
}

// Copies the built driver into dir as updater-bridge, so the replace commands act on this copy and
// not on the build output that other tests run.
fs::path copy_driver(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path copy = dir / "updater-bridge";
  fs::copy_file(UPDATER_BRIDGE_EXE, copy);
  return copy;
}

// Only regular files whose names end in .tmp.exe, at the top level, are returned. notes.txt and
// the folder named like a match are logged as found but are not counted.
TEST(FindTempExe, ListsRegularFilesWithTheMarkerOnly) {
  ReplaceProject project;
  BridgeHarness bridge;
  auto s = bridge.call("find_temp_exe");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.value, json::array());
  // An empty folder gives an empty array, and the folder searched is the one named by TMPDIR.
  EXPECT_TRUE(project.logged("Procurando em: " + project.temp().string()));
  EXPECT_TRUE(project.logged("Arquivos encontrados: 0"));

  write_text(project.temp() / "setup.tmp.exe", "new");
  write_text(project.temp() / "notes.txt", "x");
  fs::create_directories(project.temp() / "folder.tmp.exe");
  fs::create_directories(project.temp() / "in.tmp.exe.d");
  write_text(project.temp() / "in.tmp.exe.d" / "deeper.bin", "x");  // not listed: the listing is one level
  s = bridge.call("find_temp_exe");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.value, json::array({(project.temp() / "setup.tmp.exe").string()}));
  EXPECT_TRUE(project.logged("Encontrado: " + (project.temp() / "notes.txt").string()));
  EXPECT_TRUE(project.logged("Encontrado: " + (project.temp() / "folder.tmp.exe").string()));
  EXPECT_TRUE(project.logged("Arquivos encontrados: 1"));
}

// Runs in a child driver because success ends the process without an answer: the exit status is 0
// and stdout stays empty.
TEST(MoveNewExe, CopiesTheTemporaryFileOverTheLauncherAndEnds) {
  ReplaceProject project;
  write_text(project / "updater.exe", "old launcher");
  write_text(project.temp() / "a.tmp.exe", "new launcher");
  fs::create_directories(project.temp() / "b.tmp.exe");  // a folder is never taken here
  const auto run = run_in_driver(UPDATER_BRIDGE_EXE, project.dir(), "move_new_exe", {{"currentPath", "x"}, {"newVersion", "y"}},
                                 {{"TMPDIR", project.temp().string()}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.lines.empty()) << "the call must never settle";
  EXPECT_EQ(read_text(project / "updater.exe"), "new launcher");
  // The backup made before the copy is removed once the copy succeeds.
  EXPECT_FALSE(fs::exists(project / "updater.exe.bak"));
  EXPECT_TRUE(project.logged("Encontrado executável temporário: " + (project.temp() / "a.tmp.exe").string()));
  EXPECT_TRUE(project.logged("=== Executável atualizado com sucesso! ==="));
}

// Two failures that come before any copy: first no temporary file is found, then a temporary file
// exists but there is no updater.exe to back up.
TEST(MoveNewExe, FailuresBeforeTheCopyLeaveTheLauncherAlone) {
  ReplaceProject project;
  BridgeHarness bridge;
  auto s = bridge.call("move_new_exe", {{"currentPath", ""}, {"newVersion", ""}});
  ASSERT_FALSE(s.ok);
  EXPECT_EQ(s.error, "Não foi possível encontrar o executável temporário");
  EXPECT_TRUE(project.logged("Não foi possível encontrar o executável temporário"));

  // No launcher to back up.
  write_text(project.temp() / "a.tmp.exe", "new");
  s = bridge.call("move_new_exe", {{"currentPath", ""}, {"newVersion", ""}});
  ASSERT_FALSE(s.ok);
  // Errors read "message: system text (os error N)"; here the backup step reports the missing
  // launcher.
  EXPECT_EQ(s.error, "Erro ao fazer backup: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(project / "updater.exe"));
}

TEST(MoveNewExe, AFailedCopyRestoresTheBackup) {
  ReplaceProject project;
  write_text(project / "updater.exe", "old launcher");
  // 256 KiB, four times the 64 KiB limit set below, so the write has to stop part-way.
  write_text(project.temp() / "big.tmp.exe", std::string(256 * 1024, 'n'));
  // A file size limit stops the copy part-way, after it has cut the launcher short.
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process; the previous limits are kept so they can be restored after the call.
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The limit belongs to this process and the harness runs the command here, so the command's copy
  // runs into it.
  BridgeHarness bridge;
  const auto s = bridge.call("move_new_exe", {{"currentPath", ""}, {"newVersion", ""}});
  ::setrlimit(RLIMIT_FSIZE, &previous);
  // The limit was restored before any assertion, so a failing ASSERT cannot leave later tests
  // under it.
  ASSERT_FALSE(s.ok);
  // The library reports the cut write in its own way (EFBIG or EIO); the text is the system's.
  EXPECT_EQ(s.error.rfind("Erro ao copiar executável: ", 0), 0u) << s.error;
  EXPECT_NE(s.error.find(" (os error "), std::string::npos) << s.error;
  // After the failed copy the backup is moved back: the original content returns and no .bak file
  // remains.
  EXPECT_EQ(read_text(project / "updater.exe"), "old launcher");
  EXPECT_FALSE(fs::exists(project / "updater.exe.bak"));
  EXPECT_TRUE(project.logged("Erro ao copiar, restaurando backup..."));
}

// Success stages updater.new.exe and writes the version into .update_pending, then ends the
// process without answering. apply_pending_update consumes this pair on the next start, as the
// pending_update tests show.
TEST(ReplaceCurrentExe, StagesTheNewFileAndTheFlagThenEnds) {
  ReplaceProject project;
  write_text(project.temp() / "x.tmp.exe", "staged launcher");
  const auto run = run_in_driver(UPDATER_BRIDGE_EXE, project.dir(), "replace_current_exe", {{"version", "0.7.0"}},
                                 {{"TMPDIR", project.temp().string()}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(read_text(project / "updater.new.exe"), "staged launcher");
  EXPECT_EQ(read_text(project / ".update_pending"), "0.7.0");
  EXPECT_TRUE(project.logged("Encerrando aplicativo para completar atualização..."));
}

// Unlike move_new_exe, this search takes a folder named *.tmp.exe, and the command then fails when
// it copies that folder; the flag is never written.
TEST(ReplaceCurrentExe, TakesAFolderAndFailsAtItsCopy) {
  ReplaceProject project;
  fs::create_directories(project.temp() / "only.tmp.exe");
  BridgeHarness bridge;
  const auto s = bridge.call("replace_current_exe", {{"version", "0.7.0"}});
  ASSERT_FALSE(s.ok);
  EXPECT_EQ(s.error.rfind("Erro ao copiar arquivo temporário: ", 0), 0u) << s.error;
  EXPECT_NE(s.error.find("(os error "), std::string::npos);
  EXPECT_FALSE(fs::exists(project / ".update_pending"));
}

// The driver copy is the running executable, and updater_<version>_x64_en-US.exe beside it is
// renamed over it. The driver answers with success (fn 2), the versioned file is gone and no
// updater_old.exe is left.
TEST(ReplaceUpdaterExecutable, RenamesTheVersionedFileIntoTheRunningExecutablesPlace) {
  TempProject project;
  const fs::path driver = copy_driver(project / "bin");
  write_text(project / "bin" / "updater_0.7.0_x64_en-US.exe", "new build");
  const auto run = run_in_driver(driver, project.dir(), "replace_updater_executable", {{"newVersion", "0.7.0"}});
  EXPECT_EQ(run.exit_status, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0]["fn"], 2);
  EXPECT_EQ(read_text(driver), "new build");
  EXPECT_FALSE(fs::exists(project / "bin" / "updater_0.7.0_x64_en-US.exe"));
  EXPECT_FALSE(fs::exists(project / "bin" / "updater_old.exe"));
  EXPECT_NE(read_text(log_file_path(project.dir())).find("] Executável atualizado com sucesso!\n"), std::string::npos);
}

// Each version holding a separator, a drive colon or "..", and one that names no file, is answered
// with fn 3. The message quotes the path built from the text as given, and the driver file is
// unchanged.
TEST(ReplaceUpdaterExecutable, AVersionThatLeavesItsFileNameIsAMissingFile) {
  TempProject project;
  const fs::path driver = copy_driver(project / "bin");
  const std::string original = read_text(driver);
  // Files that each version would reach if it were used as a path.
  write_text(project / "bin" / "updater_.." / "evil_x64_en-US.exe", "evil");
  write_text(project / "bin" / "updater_a" / "b_x64_en-US.exe", "evil");
  for (const std::string version : {"../evil", "a/b", "a\\b", "c:d", "0.7.0..", "absent"}) {
    const auto run = run_in_driver(driver, project.dir(), "replace_updater_executable", {{"newVersion", version}});
    ASSERT_EQ(run.lines.size(), 1u) << version;
    EXPECT_EQ(run.lines[0]["fn"], 3);
    EXPECT_EQ(run.lines[0]["value"], "Novo executável não encontrado: " + (project / "bin").string() + "/updater_" + version + "_x64_en-US.exe");
    EXPECT_EQ(read_text(driver), original);
  }
  // The file that the first version points at is still there.
  EXPECT_TRUE(fs::exists(project / "bin" / "updater_.." / "evil_x64_en-US.exe"));
  EXPECT_FALSE(fs::exists(project / "bin" / "updater_old.exe"));
}

// Overwriting the file of a running program fails on Linux with ETXTBSY. The attempt is logged
// before the failure, with newPath exactly as given.
TEST(ReplaceExecutable, TheRunningProgramsFileIsBusy) {
  TempProject project;
  const fs::path driver = copy_driver(project / "bin");
  write_text(project / "new.bin", "replacement");
  const auto run = run_in_driver(driver, project.dir(), "replace_executable", {{"newPath", "new.bin"}});
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0]["value"], "Erro ao substituir executável: Text file busy (os error 26)");
  EXPECT_NE(read_text(log_file_path(project.dir())).find("] Substituindo executável: new.bin -> " + driver.string() + "\n"), std::string::npos);
}

TEST(ExecutablePaths, NameTheRunningProgramAndTheProjectsLauncher) {
  TempProject project;
  BridgeHarness bridge;
  // /proc/self/exe is this test binary, because the harness runs the commands in this process.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(bridge.call("get_current_exe_path").value, self.string());
  // The launcher paths are built from the project folder, not from the executable's folder.
  EXPECT_EQ(bridge.call("get_install_dir").value, self.parent_path().string());
  EXPECT_EQ(bridge.call("get_updater_paths").value,
            json::array({(project / "updater.exe").string(), (project / "updater.new.exe").string()}));
}

// The variable is set in this process, so child processes started later inherit it. A path with an
// embedded NUL is refused and leaves the earlier value in place.
TEST(SetMsiInstallDir, SetsTheVariableForLaterChildren) {
  TempProject project;
  BridgeHarness bridge;
  ASSERT_TRUE(bridge.call("set_msi_install_dir", {{"path", "C:\\Jogos\\Velquo"}}).ok);
  EXPECT_STREQ(std::getenv("INSTALLDIR"), "C:\\Jogos\\Velquo");
  EXPECT_FALSE(bridge.call("set_msi_install_dir", {{"path", std::string("a\0b", 3)}}).ok);
  EXPECT_STREQ(std::getenv("INSTALLDIR"), "C:\\Jogos\\Velquo");
  ::unsetenv("INSTALLDIR");
}

}  // namespace
}  // namespace updater::test
