// run_child on Windows: CreateProcessW with pipes for standard input and output, and an environment
// block made of the test's own with the given entries put over it.
#include "support/child_process.h"

#include <windows.h>

#include <map>
#include <thread>

#include "platform/windows/wide_text.h"
#include "platform/windows_command_line.h"

namespace updater::test {

namespace fs = std::filesystem;
using platform::windows::to_utf8;
using platform::windows::to_wide;

namespace {

// Environment names compare without case on Windows; the block must be sorted that way.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return ::_wcsicmp(a.c_str(), b.c_str()) < 0; }
};

std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& env) {
  std::map<std::wstring, std::wstring, NoCase> entries;
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* e = own; *e != L'\0'; e += wcslen(e) + 1) {
    const std::wstring entry = e;
    const auto eq = entry.find(L'=', 1);  // names like "=C:" start with '='
    if (eq == std::wstring::npos) continue;
    entries[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  ::FreeEnvironmentStringsW(own);
  for (const auto& [k, v] : env) entries[to_wide(k)] = to_wide(v);
  std::wstring block;
  for (const auto& [k, v] : entries) block += k + L"=" + v + L'\0';
  block += L'\0';
  return block;
}

}  // namespace

ChildResult run_child(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                      const std::string& input, const std::vector<std::pair<std::string, std::string>>& env,
                      std::chrono::seconds timeout) {
  std::vector<std::string> all{to_utf8(program.native())};
  all.insert(all.end(), args.begin(), args.end());
  std::wstring line = to_wide(platform::windows_join_arguments(all));
  std::wstring block = environment_block(env);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  if (!::CreatePipe(&in_read, &in_write, &inherit, 0) || !::CreatePipe(&out_read, &out_write, &inherit, 0)) return {};
  ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        block.data(), cwd.c_str(), &startup, &info) != 0;
  ::CloseHandle(in_read);
  ::CloseHandle(out_write);
  ChildResult result;
  if (!started) {
    ::CloseHandle(in_write);
    ::CloseHandle(out_read);
    return result;
  }
  // The input is small; a child that never reads it just gets a closed pipe.
  DWORD written = 0;
  if (!input.empty()) ::WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  ::CloseHandle(in_write);

  std::thread reader([&] {
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) result.out.append(buf, n);
  });
  const DWORD ms = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
  if (::WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0) {
    ::TerminateProcess(info.hProcess, 1);
    ::WaitForSingleObject(info.hProcess, INFINITE);
    result.exit_status = -1;
  } else {
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    result.exit_status = static_cast<int>(code);
  }
  // The child's end of the pipe closed with it (what it starts inherits no handle of ours).
  reader.join();
  // Text written by a Windows program ends its lines with CR LF; the tests read lines as LF-ended.
  for (auto at = result.out.find("\r\n"); at != std::string::npos; at = result.out.find("\r\n", at)) result.out.erase(at, 1);
  ::CloseHandle(out_read);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return result;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  while (!fs::exists(path, ec)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace updater::test
