/*
 * Runs a launcher on Linux with fork and execv, either to collect its standard output within a
 * time limit or to start it and watch it for a while. Both paths go through exec_child, which
 * resets the child's signals, gives it its own session and wires its standard streams. Both also
 * use a close-on-exec report pipe: a failed chdir or exec writes its errno there, and the parent
 * reads the pipe before anything else, so reading nothing means the exec took place. Ends are
 * judged by failed_end and described by how_it_ended.
 */
#include "launcher_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace updater::service {

namespace fs = std::filesystem;

namespace {

// The errno travels as raw bytes over the report pipe, so the parent can tell a failed start from
// a program that ran; 127 is the status the parent then reaps.
[[noreturn]] void report_and_exit(int fd, int e) {
  [[maybe_unused]] const ssize_t n = ::write(fd, &e, sizeof e);
  ::_exit(127);
}

// Child side, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* path, char* const* argv, const char* dir, int in, int out, int err, int report) {
  // The mask and handlers inherited from the parent are reset here, so the launcher starts with
  // default signal dispositions whatever the sidecar had set.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  ::setsid();
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  // From here on every descriptor from 3 up is close-on-exec, the report pipe included: it stays
  // open for these reports and closes only when execv succeeds.
  if (::chdir(dir) != 0) report_and_exit(report, errno);
  ::execv(path, argv);
  report_and_exit(report, errno);
}

// The errno a child reported before its exec, or 0 once the exec closed the pipe.
int exec_failure(int report) {
  int failure = 0;
  ssize_t n = 0;
  do {
    n = ::read(report, &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  // Both end of file (the exec closed the write end) and a short read give 0.
  return n == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) return std::string("terminou pelo sinal ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
  return "terminou com o código " + std::to_string(WEXITSTATUS(status));
}

// Exit status 0 is the only normal end; status 1 or a SIGSEGV both count as failures.
bool failed_end(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// Owns the argument strings and the null-terminated char* array execv needs; the pointers point
// into text, so text must not change after construction.
struct Argv {
  std::vector<std::string> text;
  std::vector<char*> pointers;
  explicit Argv(std::vector<std::string> args) : text(std::move(args)) {
    for (auto& a : text) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
};

}  // namespace

ProgramOutput read_program_output(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir,
                                  std::chrono::milliseconds limit) {
  ProgramOutput answer;
  // argv[0] is the program path, followed by the caller's arguments.
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  Argv argv(all);
  std::string asked;
  // Only the arguments are joined, for the messages: {"--version", "--verbose"} gives "--version
  // --verbose".
  for (const auto& a : args) asked += (asked.empty() ? "" : " ") + a;
  const std::string path = program.string(), dir = working_dir.string();
  int out[2], report[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    answer.problem = std::strerror(errno);
    return answer;
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    answer.problem = std::strerror(errno);
    ::close(out[0]);
    ::close(out[1]);
    return answer;
  }
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = ::fork();
  if (child == 0) exec_child(path.c_str(), argv.pointers.data(), dir.c_str(), devnull, out[1], devnull, report[1]);
  // errno is taken before the closes below can change it; the parent's own write end of the report
  // pipe must be closed before exec_failure reads, or that read would never see end of file.
  const int fork_errno = errno;
  ::close(out[1]);
  ::close(report[1]);
  if (devnull >= 0) ::close(devnull);
  if (child < 0) {
    ::close(out[0]);
    ::close(report[0]);
    answer.problem = std::strerror(fork_errno);
    return answer;
  }
  // Blocks until the child execs or exits; a failed start is kept as the problem, but the child is
  // still reaped below before returning.
  if (const int e = exec_failure(report[0]); e != 0) answer.problem = std::string("não iniciou: ") + std::strerror(e);
  ::close(report[0]);

  std::string output;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The time left is recomputed on each pass, so poll never waits past the deadline; once it
    // reaches zero, the loop ends as a timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A return of 0 means the time ran out; the next pass sees left <= 0.
    if (ready <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes is end of file: the program closed its output, normally by ending.
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
    // Stops at the first read that passes the limit: 4096 bytes plus 512 more makes 4608, and the
    // child is killed below.
    if (output.size() > kMaxVersionOutput) break;
  }
  ::close(out[0]);
  // A child killed here must still be reaped, so that no zombie is left.
  if (timed_out || output.size() > kMaxVersionOutput) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Checks run in order: a failed start, then a timeout, then too much output, then a failed end.
  if (!answer.problem.empty()) return answer;
  if (timed_out) {
    // The limit is shown in whole seconds, truncated: 10000 ms gives 10 s, 1500 ms gives 1 s.
    answer.problem = "não respondeu a " + asked + " em " + std::to_string(limit.count() / 1000) + " s";
    return answer;
  }
  if (output.size() > kMaxVersionOutput) {
    answer.problem = "respondeu mais do que um launcher responde a " + asked;
    return answer;
  }
  if (failed_end(status)) {
    answer.problem = asked + " " + how_it_ended(status);
    return answer;
  }
  answer.output = std::move(output);
  return answer;
}

VersionAnswer ask_version(const fs::path& program, const fs::path& working_dir, std::chrono::milliseconds limit) {
  auto run = read_program_output(program, {"--version"}, working_dir, limit);
  // Any problem from the run is passed on with answered left false; only the output of a clean run
  // is parsed.
  if (!run.problem.empty()) {
    VersionAnswer answer;
    answer.problem = run.problem;
    return answer;
  }
  return read_version_output(std::move(run.output));
}

StartWatch start_and_watch(const fs::path& program, const fs::path& working_dir, std::chrono::milliseconds watch) {
  StartWatch result;
  Argv argv({program.string()});
  const std::string path = program.string(), dir = working_dir.string();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.start_error.assign(errno, std::system_category());
    return result;
  }
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = ::fork();
  // All three standard streams go to /dev/null.
  if (child == 0) exec_child(path.c_str(), argv.pointers.data(), dir.c_str(), devnull, devnull, devnull, report[1]);
  const int fork_errno = errno;
  ::close(report[1]);
  if (devnull >= 0) ::close(devnull);
  if (child < 0) {
    ::close(report[0]);
    result.start_error.assign(fork_errno, std::system_category());
    return result;
  }
  // An exec failure comes first: that child has already exited with 127, and it is reaped before
  // its errno becomes start_error.
  const int e = exec_failure(report[0]);
  ::close(report[0]);
  int status = 0;
  if (e != 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.start_error.assign(e, std::system_category());
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + watch;
  // Checks every 100 ms without blocking; a child that ends within the watch with status 0 leaves
  // died empty.
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      if (failed_end(status)) result.died = how_it_ended(status);
      return result;
    }
    ::usleep(100 * 1000);
  }
  // Still running at the deadline: the child is not waited for and goes on by itself.
  return result;
}

}  // namespace updater::service
