// The sidecar as the launcher starts it on Windows: a window-subsystem program started without a
// console window, and an update whose old launcher does not end in time is left to the next start.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/refused_update.h"
#include "platform/process.h"
#include "support/bridge_harness.h"
#include "support/child_process.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The id of a running process with this image name, or 0.
DWORD process_named(const wchar_t* image) {
  DWORD found = 0;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry)) {
    if (::_wcsicmp(entry.szExeFile, image) == 0) found = entry.th32ProcessID;
  }
  ::CloseHandle(snapshot);
  return found;
}

// Whether the process has a console: only then can another process attach to it.
bool has_console(DWORD pid) {
  ::FreeConsole();
  const bool attached = ::AttachConsole(pid) != 0;
  ::FreeConsole();
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  return attached;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A project whose launcher (the stand-in client under the launcher's name) stays up for a while, as one
// with a message box left open would, and a sidecar beside it that waits for it for one second only.
class SidecarTest : public ::testing::Test {
 protected:
  SidecarTest() {
    fs::copy_file(UPDATER_STAND_IN_EXE, project_.dir() / "updater.exe");
    fs::copy_file(UPDATER_SERVICE_EXE, project_.dir() / "updater-service.exe");
    ::SetEnvironmentVariableW(L"STAND_IN_STAY_SECONDS", L"8");
    ::SetEnvironmentVariableW(L"STAND_IN_RECORD", (project_.dir() / "launch-record.json").c_str());
    ::SetEnvironmentVariableW(L"UPDATER_SERVICE_EXIT_WAIT_SECONDS", L"1");
    EXPECT_FALSE(platform::start_detached(launcher(), {}, project_.dir()));
    EXPECT_TRUE(test::wait_for_file(project_.dir() / "launch-record.json"));
  }
  ~SidecarTest() override {
    for (const wchar_t* name : {L"STAND_IN_STAY_SECONDS", L"STAND_IN_RECORD", L"UPDATER_SERVICE_EXIT_WAIT_SECONDS"}) {
      ::SetEnvironmentVariableW(name, nullptr);
    }
    if (const DWORD pid = process_named(L"updater.exe")) {
      const HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
      ::TerminateProcess(p, 0);
      ::WaitForSingleObject(p, 5000);
      ::CloseHandle(p);
    }
  }
  fs::path launcher() const { return project_.dir() / "updater.exe"; }
  std::vector<std::string> update_args() const {
    return {"http://127.0.0.1:1/releases/updater.exe", platform::path_to_utf8(launcher()), "9.9.9"};
  }

  test::TempProject project_;
};

TEST_F(SidecarTest, StartedAsTheLauncherStartsItTheSidecarHasNoConsole) {
  // A console program started the same way is the control: it has one.
  const fs::path console_program = project_.dir() / "console-check.exe";
  fs::copy_file(UPDATER_STAND_IN_EXE, console_program);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = L"console-check.exe";
  ASSERT_TRUE(::CreateProcessW(console_program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               project_.dir().c_str(), &si, &pi));
  EXPECT_TRUE(wait_until([&] { return has_console(pi.dwProcessId); }, 5s));
  ::TerminateProcess(pi.hProcess, 0);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);

  const fs::path sidecar = project_.dir() / "updater-service.exe";
  ASSERT_FALSE(platform::start_detached(sidecar, update_args(), project_.dir()));
  DWORD pid = 0;
  ASSERT_TRUE(wait_until([&] { return (pid = process_named(L"updater-service.exe")) != 0; }, 10s));
  EXPECT_FALSE(has_console(pid));
  EXPECT_TRUE(wait_until([&] { return !platform::program_is_running(sidecar); }, 20s));
}

// The old launcher still runs when the wait ends: it is neither replaced nor started again, and the
// release is not held against, so the next start's update check offers it once more.
TEST_F(SidecarTest, AnUpdateWhoseLauncherDidNotEndIsTriedAgainAtTheNextStart) {
  const std::string launcher_before = test::read_text(launcher());
  for (const bool earlier_refusal : {false, true}) {
    SCOPED_TRACE(earlier_refusal ? "with an earlier refusal" : "first update");
    if (earlier_refusal) {
      ASSERT_EQ(record_refused_update(project_.dir(), {"0.6.5", "assinatura inválida"}), "");
    }
    const auto run = test::run_child(UPDATER_SERVICE_EXE, update_args(), project_.dir());
    EXPECT_EQ(run.exit_status, 1);
    const auto record = read_refused_update(project_.dir());
    if (earlier_refusal) {
      ASSERT_TRUE(record);
      EXPECT_EQ(record->version, "0.6.5");
      EXPECT_EQ(record->reason, "assinatura inválida");
    } else {
      EXPECT_FALSE(record);
    }
  }
  EXPECT_EQ(test::read_text(launcher()), launcher_before);
  EXPECT_NE(test::read_text(project_.dir() / ".appconfig" / "updater-service.log")
                .find("O launcher não terminou; atualização cancelada, será tentada de novo no próximo início"),
            std::string::npos);
}

}  // namespace
}  // namespace updater
