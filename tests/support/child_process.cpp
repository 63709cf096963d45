/*
 * Runs a program to completion through fork and execve, and polls for a file to appear. Before
 * forking, run_child builds argv and an environment from this process's variables merged with the
 * caller's pairs. It writes the input to the child's standard input through one pipe and collects
 * standard output from another while polling against a deadline. It then reaps the child, turning
 * its status into exit_status. wait_for_file checks for a path every 20 ms until it exists or time
 * runs out.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace updater::test {

namespace fs = std::filesystem;

ChildResult run_child(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                      const std::string& input, const std::vector<std::pair<std::string, std::string>>& env,
                      std::chrono::seconds timeout) {
  // The program path is both argv[0] and the file execve runs.
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into argv_text's strings, so argv_text must not change until execve.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [k, v] : env) replaced = replaced || entry.rfind(k + "=", 0) == 0;
    if (!replaced) env_text.push_back(entry);
  }
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // This is converted before fork, so the child only calls chdir, execve and _exit.
  const std::string dir = cwd.string();

  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC closes every pipe end in the child at exec. The dup2 copies on 0 and 1 do not carry
  // the flag, so only they stay open.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    // Exit code 126 means chdir failed and 127 means execve failed, so a test can tell the two
    // apart in exit_status.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ChildResult result;
  // If fork failed, the result keeps exit_status -1 and empty output.
  if (pid < 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    return result;
  }
  // The input is small; a child that never reads it just gets a closed pipe.
  ::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t w = ::write(in_pipe[1], input.data(), input.size());
  ::close(in_pipe[1]);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  for (;;) {
    pollfd p{out_pipe[0], POLLIN, 0};
    // The 100 ms poll lets the loop check the deadline even while the child prints nothing. A read
    // of 0 means every writer of the pipe has closed it.
    const int ready = ::poll(&p, 1, 100);
    if (ready > 0) {
      const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
      if (n <= 0) break;
      result.out.append(buf, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed at the deadline, or by any other signal, reports -1.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The check runs before the deadline test, so a file that already exists returns true even with a
// zero timeout.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  // The error_code overload returns false on errors instead of throwing, so an unreadable path is
  // treated as not there yet.
  while (!fs::exists(path, ec)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace updater::test
