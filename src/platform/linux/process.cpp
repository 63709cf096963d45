#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/host_log.h"

namespace updater::platform {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int e) {
  return {e, std::system_category()};
}

// A Windows program (a PE file, "MZ" at its start) cannot be executed directly; when wine is installed
// it is started through wine, the way the desktop would open it.
bool is_windows_program(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  char head[2] = {};
  return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

void write_errno_and_exit(int fd, int e) {
  [[maybe_unused]] const ssize_t n = ::write(fd, &e, sizeof e);
  ::_exit(127);
}

std::string read_link(const std::string& link) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// The last component of a path written with either separator (a wine process names a Windows path).
std::string_view last_component(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string first_cmdline_arg(const std::string& proc_dir) {
  std::ifstream in(proc_dir + "/cmdline", std::ios::binary);
  std::string arg0;
  std::getline(in, arg0, '\0');
  return arg0;
}

// The image name of one process. /proc/PID/comm is cut at 15 characters, so the name comes from the
// executable link, or from the command line for processes run by wine (whose executable is the wine
// loader while the command line names the .exe) and for those whose link cannot be read.
std::string image_name_of(const std::string& proc_dir) {
  errno = 0;
  std::string exe = read_link(proc_dir + "/exe");
  // Kernel threads (most of a machine's processes) and processes that have just ended have no
  // executable: neither runs a program, and skipping them spares two file reads each in every walk.
  if (exe.empty() && errno == ENOENT) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    exe.resize(exe.size() - kDeleted.size());
  }
  const std::string exe_name(last_component(exe));
  if (!exe_name.empty() && exe_name.rfind("wine", 0) != 0) return exe_name;

  const std::string arg0_name(last_component(first_cmdline_arg(proc_dir)));
  if (!arg0_name.empty()) return arg0_name;
  if (!exe_name.empty()) return exe_name;

  std::ifstream comm(proc_dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

template <typename Fn>
bool for_each_process_dir(Fn&& fn) {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return false;
  bool stopped = false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    if (fn(std::string("/proc/") + name)) {
      stopped = true;
      break;
    }
  }
  ::closedir(dir);
  return stopped;
}

}  // namespace

std::error_code start_detached(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir) {
  // Everything is prepared before forking: only async-signal-safe calls run in the children.
  std::vector<std::string> argv_text;
  std::string exec_path = program.string();
  if (is_windows_program(program)) {
    if (const std::string wine = find_in_path("wine"); !wine.empty()) {
      argv_text.push_back(wine);
      exec_path = wine;
    }
  }
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = working_dir.string();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno_code(errno);
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    if (devnull >= 0) ::close(devnull);
    return errno_code(e);
  }
  if (child == 0) {
    // First child: a new session, then a grandchild that runs the program. This child ends at once and
    // is reaped below, so the program is adopted by init and never becomes our zombie.
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) write_errno_and_exit(report[1], errno);
    if (grandchild > 0) ::_exit(0);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    // The launcher's standard streams may be a protocol channel; the program gets none of them.
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    // No descriptor of ours (sockets, log files) leaks into the program.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    if (::chdir(dir.c_str()) != 0) write_errno_and_exit(report[1], errno);
    ::execv(exec_path.c_str(), argv.data());
    write_errno_and_exit(report[1], errno);
  }

  ::close(report[1]);
  if (devnull >= 0) ::close(devnull);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; otherwise it carries the errno of the failed step.
  int failure = 0;
  ssize_t n = 0;
  do {
    n = ::read(report[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) return errno_code(failure);
  return {};
}

std::error_code shell_start(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir) {
  return start_detached(program, args, working_dir);
}

bool any_running_image(const std::function<bool(std::string_view)>& visit) {
  return for_each_process_dir([&](const std::string& proc_dir) {
    const std::string name = image_name_of(proc_dir);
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
  const std::string wanted = target.string();
  return for_each_process_dir([&](const std::string& proc_dir) { return read_link(proc_dir + "/exe") == wanted; });
}

fs::path current_exe_path(std::error_code& ec) {
  ec.clear();
  const std::string exe = read_link("/proc/self/exe");
  if (exe.empty()) {
    ec = errno_code(errno != 0 ? errno : ENOENT);
    return {};
  }
  return exe;
}

fs::path temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

std::string executable_file_name(std::string_view base_name) {
  return std::string(base_name);
}

void exit_process(int status) {
  flush_log();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace updater::platform

namespace updater::platform {

void mark_executable(const std::filesystem::path& program) {
  std::error_code ec;
  const auto mode = std::filesystem::status(program, ec).permissions();
  if (ec) return;
  using std::filesystem::perms;
  auto add = perms::none;
  if ((mode & perms::owner_read) != perms::none) add |= perms::owner_exec;
  if ((mode & perms::group_read) != perms::none) add |= perms::group_exec;
  if ((mode & perms::others_read) != perms::none) add |= perms::others_exec;
  std::filesystem::permissions(program, add, std::filesystem::perm_options::add, ec);
}

}  // namespace updater::platform

namespace updater::platform {

ScriptLanguage native_script_language() {
  return ScriptLanguage::PosixShell;
}

std::error_code start_script(const std::filesystem::path& script, const std::filesystem::path& working_dir) {
  return start_detached("/bin/sh", {script.string()}, working_dir);
}

}  // namespace updater::platform

namespace updater::platform {

long current_process_id() {
  return static_cast<long>(::getpid());
}

}  // namespace updater::platform
