/*
 * Windows versions of ask_version and start_and_watch, built on CreateProcessW. ask_version hands
 * the child an inheritable pipe for standard output and the NUL device for input and errors. It
 * then alternates between draining the pipe and checking whether the process ended, until the
 * deadline. start_and_watch starts the launcher in its own process group and waits on its handle
 * for the watch time. A non-zero exit code counts as a failure, described by how_it_ended.
 */
#include "launcher_process.h"

#include <windows.h>

#include <string>

#include "platform/os_error.h"
#include "platform/path_display.h"
#include "platform/windows/wide_text.h"
#include "platform/windows_command_line.h"

namespace updater::service {

namespace fs = std::filesystem;

namespace {

// Must be called before any other API call can overwrite the last error.
std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The program path, in UTF-8, becomes argument zero; the whole list is then joined by
// windows_join_arguments and widened for CreateProcessW.
std::wstring command_line(const fs::path& program, std::vector<std::string> args) {
  args.insert(args.begin(), platform::path_to_utf8(program));
  return platform::windows::to_wide(platform::windows_join_arguments(args));
}

// The NUL device as an inheritable handle, for the standard streams the child must not use.
HANDLE null_device() {
  // bInheritHandle is TRUE because the child can use it as a standard handle only if it inherits
  // it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

std::string how_it_ended(DWORD code) {
  return "terminou com o código " + std::to_string(code);
}

}  // namespace

VersionAnswer ask_version(const fs::path& program, const fs::path& working_dir, std::chrono::milliseconds limit) {
  VersionAnswer answer;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  // Both pipe ends are created inheritable; the read end is then made non-inheritable, so the
  // child holds only the write end.
  if (!::CreatePipe(&read_end, &write_end, &sa, 0)) {
    answer.problem = platform::os_error_text(last_error());
    return answer;
  }
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = null_device();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = write_end;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command-line buffer, so cmd is a writable wstring passed
  // through data().
  std::wstring cmd = command_line(program, {"--version"});
  const std::wstring dir = working_dir.wstring();
  const BOOL started = ::CreateProcessW(program.wstring().c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        dir.c_str(), &si, &pi);
  // The error is taken before CloseHandle can change it; the parent's copy of the write end is
  // closed so that the child is the pipe's only writer.
  const std::error_code start_error = started ? std::error_code{} : last_error();
  ::CloseHandle(write_end);
  if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
  if (!started) {
    ::CloseHandle(read_end);
    answer.problem = "não iniciou: " + platform::os_error_text(start_error);
    return answer;
  }
  ::CloseHandle(pi.hThread);

  // The pipe is read as it fills, so a talkative program never blocks on it; the process handle tells
  // when it ended.
  std::string output;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    DWORD available = 0;
    // Data is read only when PeekNamedPipe reports bytes waiting, so ReadFile never blocks the
    // exit and deadline checks.
    if (::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buf[512];
      DWORD n = 0;
      if (!::ReadFile(read_end, buf, sizeof buf, &n, nullptr) || n == 0) break;
      output.append(buf, n);
      if (output.size() > kMaxVersionOutput) break;
      continue;
    }
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
      // Ended: what it wrote last is still in the pipe.
      DWORD n = 0;
      char buf[512];
      // Drains until the pipe is empty or the output passes the limit.
      while (output.size() <= kMaxVersionOutput && ::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) &&
             available > 0 && ::ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) {
        output.append(buf, n);
      }
      break;
    }
    // The deadline is checked only after the data and exit checks, with 10 ms between passes.
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    ::Sleep(10);
  }
  ::CloseHandle(read_end);
  // Terminated with code 1 on a timeout or too much output, then waited for without limit, so the
  // exit code read next is final.
  if (timed_out || output.size() > kMaxVersionOutput) ::TerminateProcess(pi.hProcess, 1);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  if (timed_out) {
    // Too much output has no message of its own: a program killed above ends with code 1 and is
    // reported below as a failed end.
    answer.problem = "não respondeu a --version em " + std::to_string(limit.count() / 1000) + " s";
    return answer;
  }
  if (code != 0) {
    answer.problem = "--version " + how_it_ended(code);
    return answer;
  }
  return read_version_output(std::move(output));
}

StartWatch start_and_watch(const fs::path& program, const fs::path& working_dir, std::chrono::milliseconds watch) {
  StartWatch result;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = command_line(program, {});
  const std::wstring dir = working_dir.wstring();
  // Handle inheritance is off and no standard handles are set, so the launcher inherits none of
  // the sidecar's handles.
  if (!::CreateProcessW(program.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                        dir.c_str(), &si, &pi)) {
    result.start_error = last_error();
    return result;
  }
  ::CloseHandle(pi.hThread);
  // watch.count() is taken as milliseconds: 5000 waits up to five seconds; a timeout leaves died
  // empty and the launcher running.
  if (::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(watch.count())) == WAIT_OBJECT_0) {
    DWORD code = 0;
    // Only an ended process with a non-zero code counts as died; code 0 is a normal end.
    if (::GetExitCodeProcess(pi.hProcess, &code) && code != 0) result.died = how_it_ended(code);
  }
  ::CloseHandle(pi.hProcess);
  return result;
}

}  // namespace updater::service
