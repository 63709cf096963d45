#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>

#include "core/host_log.h"
#include "platform/windows/wide_text.h"
#include "platform/windows_command_line.h"

namespace updater::platform {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The whole command line of a direct start: the program, then each argument, quoted by the rules the
// started program's C runtime reads back.
std::wstring command_line(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> all;
  all.push_back(windows::to_utf8(program.native()));
  all.insert(all.end(), args.begin(), args.end());
  return windows::to_wide(windows_join_arguments(all));
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

template <typename Fn>
bool for_each_process(Fn&& fn) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool stopped = false;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (fn(entry)) {
      stopped = true;
      break;
    }
  }
  ::CloseHandle(snapshot);
  return stopped;
}

std::error_code start_with_line(const fs::path& program, std::wstring line, const fs::path& working_dir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No handle is inherited, and the program gets its own process group, outside our console's Ctrl+C.
  // A console program started by the window-only launcher would get a console window of its own: it
  // gets none (a window program is not affected).
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &info)) {
    return last_error();
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return {};
}

}  // namespace

std::error_code start_detached(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir) {
  return start_with_line(program, command_line(program, args), working_dir);
}

std::error_code shell_start(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir) {
  const std::wstring parameters = windows::to_wide(windows_join_arguments(args));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No process handle is asked for; the shell does not wait for a DDE conversation either.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = working_dir.empty() ? nullptr : working_dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return last_error();
  return {};
}

bool any_running_image(const std::function<bool(std::string_view)>& visit) {
  return for_each_process([&](const PROCESSENTRY32W& entry) {
    const std::string name = windows::to_utf8(entry.szExeFile);
    return !name.empty() && visit(name);
  });
}

std::vector<std::string> running_image_names() {
  std::vector<std::string> names;
  any_running_image([&](std::string_view name) {
    names.emplace_back(name);
    return false;
  });
  return names;
}

bool program_is_running(const fs::path& program) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(program, ec);
  if (ec) return false;
  const std::wstring wanted = target.native();
  const std::wstring wanted_name = target.filename().native();
  return for_each_process([&](const PROCESSENTRY32W& entry) {
    // Only processes with the same image name are opened for their full path.
    if (!same_path(entry.szExeFile, wanted_name)) return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) return false;
    wchar_t path[32768];
    DWORD size = static_cast<DWORD>(std::size(path));
    const bool named = ::QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    ::CloseHandle(process);
    return named && same_path(std::wstring(path, size), wanted);
  });
}

fs::path current_exe_path(std::error_code& ec) {
  ec.clear();
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      ec = last_error();
      return {};
    }
    // A full buffer means the path was cut: try again with more room.
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    if (buffer.size() >= 32768) {
      ec = std::error_code(ERROR_INSUFFICIENT_BUFFER, std::system_category());
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

fs::path temp_dir() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (n == 0 || n > std::size(buffer)) return fs::path(L"C:\\Windows\\Temp");
  std::wstring dir(buffer, n);
  // GetTempPathW ends the folder with a separator; the other systems' form has none.
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return fs::path(dir);
}

std::string executable_file_name(std::string_view base_name) {
  return std::string(base_name) + ".exe";
}

void exit_process(int status) {
  flush_log();
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(status));
}

// Windows runs any readable program file.
void mark_executable(const fs::path&) {}

ScriptLanguage native_script_language() {
  return ScriptLanguage::Batch;
}

// cmd /C start /min "" script: the script runs in its own minimised console window, and cmd itself
// (with no window of its own) ends at once, so nothing of the launcher waits for it. cmd reads its
// command line by its own rules, not the C runtime's: the script's path is always quoted (a Windows path
// holds no double quote), so that "&" or "^" in a folder name stay part of the name.
std::error_code start_script(const fs::path& script, const fs::path& working_dir) {
  wchar_t system_dir[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system_dir, MAX_PATH);
  const fs::path cmd = n > 0 && n < MAX_PATH ? fs::path(std::wstring(system_dir, n)) / L"cmd.exe" : fs::path(L"cmd.exe");
  std::wstring line = L"cmd.exe /C start /min \"\" \"" + script.native() + L"\"";
  return start_with_line(cmd, std::move(line), working_dir);
}

long current_process_id() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace updater::platform
