// Whole-file download figures: 200 files of 4 MiB, 100 at a time, from one loopback server.
//
// Reference: curl --parallel --parallel-max 100 on the same files in the same run. Measured: the
// throughput of download_file_streaming through the headless driver (updater-bridge, a separate process
// speaking the bridge's JSON lines), the driver's peak resident memory above its idle figure, and the
// latency of log_message calls sent while the downloads run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/file_server.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using updater::test::FileServer;

namespace {

// Total transfer per run is 200 × 4 MiB = 800 MiB, with at most 100 downloads outstanding at once.
constexpr int kFiles = 200;
constexpr int kParallel = 100;
constexpr std::size_t kFileSize = 4u << 20;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// An empty sample set gives 0. p = 1.0 selects the last sorted element, which is the maximum.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A /proc/{pid}/status figure in KiB ("VmRSS", "VmHWM").
long status_kib(pid_t pid, const std::string& key) {
  // Matches the line that starts with `key:`, and `strtol` skips the spaces before the number. It
  // returns -1 when the key or the file is absent, which the callers' `std::max` then ignores.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return -1;
}

// Built piece by piece: GCC 12's optimiser reports a false overlap (-Wrestrict) in Release for the chain
// of `operator+` on temporaries.
std::string file_name(int i) {
  std::string name = "f";
  name.append(std::to_string(i)).append(".bin");
  return name;
}

// The seed is fixed and the generator keeps running across files. So every run serves the same
// content, but each file differs from the others. The block holds 4 MiB / 8 = 524288 words.
void make_files(const fs::path& dir) {
  fs::create_directories(dir);
  std::mt19937_64 rng(42);
  std::vector<std::uint64_t> block(kFileSize / 8);
  for (int i = 0; i < kFiles; ++i) {
    for (auto& w : block) w = rng();
    std::ofstream out(dir / file_name(i), std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kFileSize));
  }
}

// A file counts as complete only at exactly 4 MiB. A stat error also counts as incomplete.
bool all_files_complete(const fs::path& dir, const std::string& prefix) {
  for (int i = 0; i < kFiles; ++i) {
    std::error_code ec;
    if (fs::file_size(dir / (prefix + std::to_string(i) + ".bin"), ec) != kFileSize || ec) return false;
  }
  return true;
}

// Writes a curl config with one `url`/`output` pair per file. The timed span includes the fork and
// the exec. If exec fails, the child exits with 127. Any failure, or any short file, ends the
// whole benchmark.
double run_curl(const FileServer& server, const fs::path& out_dir) {
  fs::create_directories(out_dir);
  const fs::path config = out_dir / "curl.config";
  {
    std::ofstream cfg(config);
    for (int i = 0; i < kFiles; ++i) {
      std::string path = "/";
      path.append(file_name(i));
      cfg << "url = \"" << server.url(path) << "\"\n";
      cfg << "output = \"" << (out_dir / file_name(i)).string() << "\"\n";
    }
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("curl", "curl", "--parallel", "--parallel-max", std::to_string(kParallel).c_str(), "-s", "-S", "--no-progress-meter", "--fail", "-K",
           config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double secs = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !all_files_complete(out_dir, "f")) {
    std::fprintf(stderr, "curl reference failed (status %d)\n", status);
    std::exit(1);
  }
  return secs;
}

// The driver process with its standard input and output as pipes.
class Driver {
 public:
  // The child's stdin becomes the read end of `in_pipe`, its stdout the write end of `out_pipe`,
  // and its stderr goes to /dev/null. The chdir makes relative paths such as `out/f0.bin` land in
  // the project folder. The parent closes the child's ends so that EOF is seen when the child
  // exits. The reader thread starts only after `from_driver_` is set.
  Driver(const fs::path& project) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);  // host log echo
      close(in_pipe[1]);
      close(out_pipe[0]);
      if (chdir(project.c_str()) != 0) _exit(126);
      execl(UPDATER_BRIDGE_EXE, UPDATER_BRIDGE_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    to_driver_ = in_pipe[1];
    from_driver_ = fdopen(out_pipe[0], "r");
    reader_ = std::thread([this] { read_loop(); });
  }

  // The order matters. Closing stdin lets the driver finish, its exit ends the reader's getline
  // with EOF, and only then is the child reaped and the stream closed.
  ~Driver() {
    close_input();
    reader_.join();
    int status = 0;
    waitpid(pid_, &status, 0);
    fclose(from_driver_);
  }

  pid_t pid() const { return pid_; }

  // Sends one request; returns its callback id.
  std::uint32_t send(const std::string& cmd, nlohmann::json args) {
    // The lock keeps whole lines from different threads from interleaving. `sent_at_` is stamped
    // before the write, so a reply can never precede its own timestamp.
    std::lock_guard lock(write_mutex_);
    const std::uint32_t id = next_id_;
    next_id_ += 2;
    args["cmd"] = cmd;
    args["callback"] = id;
    args["error"] = id + 1;
    const std::string line = args.dump() + "\n";
    sent_at_[id] = Clock::now();
    if (write(to_driver_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(1);
    return id;
  }

  // Waits for a call to settle; returns its latency in milliseconds and whether it succeeded.
  std::pair<double, bool> wait(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    // A call settles on either its callback id (success) or its error id, `id + 1`. The latency
    // runs from the send stamp to the reader thread's settle stamp. `write_mutex_` guards
    // `sent_at_`, which `send` mutates from other threads.
    cv_.wait(lock, [&] { return settled_.count(id) > 0 || settled_.count(id + 1) > 0; });
    const bool ok = settled_.count(id) > 0;
    const auto at = ok ? settled_[id] : settled_[id + 1];
    std::lock_guard wlock(write_mutex_);
    return {std::chrono::duration<double, std::milli>(at - sent_at_[id]).count(), ok};
  }

  // Called from the reader thread for each settled call.
  std::function<void(std::uint32_t fn)> on_settle;

  // Repeat calls do nothing, because the descriptor is set to -1 after the first close.
  void close_input() {
    std::lock_guard lock(write_mutex_);
    if (to_driver_ >= 0) close(to_driver_);
    to_driver_ = -1;
  }

 private:
  // Only lines containing the exact byte sequence `"kind":"settle","fn":` are used; every other
  // line is skipped. The offset 21 is the length of that sequence. `on_settle` runs on this reader
  // thread after the waiters are notified.
  void read_loop() {
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, from_driver_) > 0) {
      // Only settlements matter here; their id sits right after "fn":.
      const char* fn = std::strstr(line, "\"kind\":\"settle\",\"fn\":");
      if (fn == nullptr) continue;
      const auto id = static_cast<std::uint32_t>(std::strtoul(fn + 21, nullptr, 10));
      {
        std::lock_guard lock(mutex_);
        settled_[id] = Clock::now();
      }
      cv_.notify_all();
      if (on_settle) on_settle(id);
    }
    free(line);
  }

  pid_t pid_ = -1;
  int to_driver_ = -1;
  FILE* from_driver_ = nullptr;
  std::thread reader_;
  std::mutex write_mutex_;
  std::uint32_t next_id_ = 2;
  std::map<std::uint32_t, Clock::time_point> sent_at_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::uint32_t, Clock::time_point> settled_;
};

// Sends log_message every 20 ms from its own thread and records each call's latency until stopped.
class LatencyProbe {
 public:
  // `thread_` is declared last, so `stop_`, `mutex_` and `ms_` are constructed before the thread
  // starts using them. Each probe waits for its own settlement, so the spacing between probes is
  // the latency plus 20 ms.
  explicit LatencyProbe(Driver& driver) : thread_([this, &driver] {
    while (!stop_) {
      const double ms = driver.wait(driver.send("log_message", {{"message", "probe"}})).first;
      {
        std::lock_guard lock(mutex_);
        ms_.push_back(ms);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }) {}
  // Joining lets the probe already in flight finish and be recorded. Stopping can therefore take
  // up to one latency plus 20 ms.
  std::vector<double> stop() {
    stop_ = true;
    thread_.join();
    return ms_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> ms_;
  std::thread thread_;
};

// Memory figures are in KiB. `failures` counts downloads that settled on their error id, plus one
// if any output file is short.
struct HostFigures {
  double seconds = 0;
  long idle_kib = 0;
  long peak_kib = 0;
  std::vector<double> busy_log_ms;
  int failures = 0;
};

HostFigures run_host(Driver& driver, const FileServer& server, const fs::path& project) {
  HostFigures f;
  // The baseline is taken before any download starts.
  f.idle_kib = status_kib(driver.pid(), "VmRSS");

  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::uint32_t, int> download_ids;  // callback id -> file
  int next_file = 0;
  int finished = 0;
  std::atomic<bool> done{false};

  // Both callers hold `mutex`. A settlement that arrives before `download_ids[id]` is written
  // therefore waits in `on_settle` until the entry exists.
  const auto start_download = [&](int i) {
    std::string path = "/", destination = "out/";
    path.append(file_name(i));
    destination.append(file_name(i));
    const auto id = driver.send("download_file_streaming", {{"url", server.url(path)},
                                                            {"destinationPath", destination},
                                                            {"headers", {{"Authorization", "Bearer bench"}}},
                                                            {"onProgress", true}});
    download_ids[id] = i;
  };

  // An odd `fn` is an error id, mapped back to its callback. For example, a download sent as 8
  // settles as 8 on success or 9 on failure, and 9 maps to 8 and counts a failure. Probe
  // settlements are not in the map and are ignored. Each finished download starts the next file,
  // so 100 stay in flight until all 200 have started.
  driver.on_settle = [&](std::uint32_t fn) {
    std::lock_guard lock(mutex);
    const std::uint32_t callback = (fn % 2 == 0) ? fn : fn - 1;
    if (download_ids.count(callback) == 0) return;
    if (fn != callback) ++f.failures;
    ++finished;
    if (next_file < kFiles) start_download(next_file++);
    cv.notify_all();
  };

  LatencyProbe probe(driver);
  // Samples resident memory every 5 ms for the peak.
  std::thread sampler([&] {
    while (!done) {
      f.peak_kib = std::max(f.peak_kib, status_kib(driver.pid(), "VmRSS"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto start = Clock::now();
  {
    // Holding the lock while the first 100 are sent keeps `on_settle` from starting extra
    // downloads before the initial batch is out.
    std::lock_guard lock(mutex);
    while (next_file < kParallel) start_download(next_file++);
  }
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return finished == kFiles; });
  }
  f.seconds = seconds_since(start);
  done = true;
  sampler.join();
  f.busy_log_ms = probe.stop();
  driver.on_settle = nullptr;
  // The kernel's high-water mark catches a peak between two samples.
  f.peak_kib = std::max(f.peak_kib, status_kib(driver.pid(), "VmHWM"));
  // Checks the output files under `project/out`, which is where the driver's chdir put them.
  if (!all_files_complete(project / "out", "f")) ++f.failures;
  return f;
}

void print_latency(const char* what, const std::vector<double>& ms) {
  std::printf("  log_message latency %-34s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (n=%zu)\n", what, percentile(ms, 0.5),
              percentile(ms, 0.99), percentile(ms, 1.0), ms.size());
}

}  // namespace

int main() {
  // With SIGPIPE ignored, writing to a driver that has exited returns an error instead of killing
  // the benchmark, and `send` then exits with status 1.
  signal(SIGPIPE, SIG_IGN);
  const fs::path base = fs::temp_directory_path() / ("updater-downloads-bench-" + std::to_string(getpid()));
  make_files(base / "served");
  FileServer server(base / "served");
  const double total_mib = static_cast<double>(kFiles) * static_cast<double>(kFileSize) / (1024.0 * 1024.0);
  std::printf("downloads: %d files of %zu MiB, %d at a time, server %s\n", kFiles, kFileSize >> 20, kParallel, server.origin().c_str());

  fs::create_directories(base / "host");
  Driver driver(base / "host");
  std::vector<double> idle_ms;
  // The idle baseline is 50 sequential calls made before any transfer runs.
  for (int i = 0; i < 50; ++i) idle_ms.push_back(driver.wait(driver.send("log_message", {{"message", "idle"}})).first);

  // Reference run: curl does the same work while the host sits idle, so the probe shows what the
  // machine's load alone does to a command's latency.
  LatencyProbe curl_probe(driver);
  const double curl_secs = run_curl(server, base / "curl");
  const auto during_curl_ms = curl_probe.stop();
  fs::remove_all(base / "curl");

  HostFigures host = run_host(driver, server, base / "host");
  // Removing the output means the second round's completeness check cannot pass on files left over
  // from the first round.
  fs::remove_all(base / "host" / "out");
  // Second rounds of both, interleaved, so a burst of load on the machine does not decide the ratio.
  const double curl_secs2 = run_curl(server, base / "curl");
  fs::remove_all(base / "curl");
  const HostFigures host2 = run_host(driver, server, base / "host");
  // Closing stdin here ends the driver; the destructor at scope exit then joins the reader thread
  // and reaps the process.
  driver.close_input();
  // Throughput uses the faster round, memory the higher peak. Failures are summed and the busy
  // latencies from both rounds are pooled.
  const double host_secs = std::min(host.seconds, host2.seconds);
  const double host_secs_first = host.seconds;
  host.peak_kib = std::max(host.peak_kib, host2.peak_kib);
  host.failures += host2.failures;
  host.busy_log_ms.insert(host.busy_log_ms.end(), host2.busy_log_ms.begin(), host2.busy_log_ms.end());

  const double curl_best = std::min(curl_secs, curl_secs2);
  const double curl_rate = total_mib / curl_best;
  // For example, 800 MiB in a best time of 2.0 s gives 400 MiB/s.
  const double host_rate = total_mib / host_secs;
  std::printf("  curl --parallel:          %8.1f MiB/s  (best %.2f s of %.2f s and %.2f s)\n", curl_rate, curl_best, curl_secs, curl_secs2);
  std::printf("  download_file_streaming:  %8.1f MiB/s  (best %.2f s of %.2f s and %.2f s)  failures %d\n", host_rate, host_secs,
              host_secs_first, host2.seconds, host.failures);
  std::printf("  throughput ratio host/curl: %.2f  (target >= 0.90)\n", host_rate / curl_rate);
  std::printf("  host memory: idle %.1f MiB, peak %.1f MiB, above idle %.1f MiB  (target < 64 MiB)\n",
              static_cast<double>(host.idle_kib) / 1024.0, static_cast<double>(host.peak_kib) / 1024.0,
              static_cast<double>(host.peak_kib - host.idle_kib) / 1024.0);
  print_latency("idle:", idle_ms);
  print_latency("while curl downloads (reference):", during_curl_ms);
  print_latency("while the host downloads:", host.busy_log_ms);
  fs::remove_all(base);
  // Any failed or short download makes the exit status 1.
  return host.failures == 0 ? 0 : 1;
}
