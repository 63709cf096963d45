// Payload throughput of the two chunk commands through the real dispatcher (request text in, reply text
// out), beside the same work done with nlohmann-json's generic reader and writer, in one run.
//
//   bridge_payload_bench [dispatcher calls] [generic calls]
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/protocol.h"
#include "core/host_log.h"

namespace {

namespace fs = std::filesystem;
using updater::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayload = 1 << 20;

class LastReplySink : public updater::BridgeSink {
 public:
  void settle(std::uint32_t fn_id, std::string json_value) override {
    std::lock_guard lock(mutex_);
    last_fn = fn_id;
    last = std::move(json_value);
  }
  void emit(const std::string&, const std::optional<std::string>&, std::string) override {}
  std::mutex mutex_;
  std::uint32_t last_fn = 0;
  std::string last;
};

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::mt19937_64 rng(42);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

std::string request_head(const std::string& cmd, const std::string& key) {
  return std::string("{\"") + updater::protocol::kCmd + "\":\"" + cmd + "\",\"" + updater::protocol::kCallback + "\":2,\"" +
         updater::protocol::kError + "\":3,\"" + updater::protocol::kInvokeKey + "\":\"" + key + "\"";
}

double load_average() {
  double avg[1] = {0};
  return getloadavg(avg, 1) == 1 ? avg[0] : 0.0;
}

struct Rate {
  double wall;  // MB/s by the clock on the wall
  double cpu;   // MB/s by the CPU time of the whole process (every thread), unaffected by other programs
};

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Fn>
Rate mb_per_s(int iterations, Fn&& fn) {
  // The first calls pay for the allocator growing its heap and the page cache filling; a long
  // verification run does not.
  for (int i = 0; i < 3; ++i) fn();
  const auto start = Clock::now();
  const double cpu_start = process_cpu_seconds();
  for (int i = 0; i < iterations; ++i) fn();
  const double cpu = process_cpu_seconds() - cpu_start;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double mb = static_cast<double>(kPayload) * iterations / 1e6;
  return {mb / wall, mb / cpu};
}

void write_at(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& data) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<std::uint8_t> read_at(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> out(size);
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  return out;
}

void row(const char* name, Rate fast, Rate generic) {
  const double ratio = fast.cpu / generic.cpu;
  std::printf("%-18s %10.1f %10.1f %10.1f %10.1f %8.1fx   %s\n", name, fast.cpu, generic.cpu, fast.wall, generic.wall, ratio,
              fast.cpu >= 100.0 && ratio >= 10.0 ? "ok" : "BELOW TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 50;
  // The generic path is slow enough that a few calls give a steady figure.
  const int generic_iterations = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path dir = fs::temp_directory_path() / ("bridge_payload_bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  fs::current_path(dir);
  updater::set_log_echo(nullptr);

  const auto payload = random_bytes(kPayload);
  {
    std::ofstream f("payload.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  }

  LastReplySink sink;
  const std::string key = updater::make_invoke_key();
  updater::Dispatcher dispatcher(sink, key);

  // read_file_chunk: a small request, a 1 MiB byte array in the reply.
  const std::string read_request =
      request_head("read_file_chunk", key) + ",\"path\":\"payload.bin\",\"offset\":0,\"size\":" + std::to_string(kPayload) + "}";
  const Rate read_fast = mb_per_s(iterations, [&] {
    updater::delete_log();  // the command logs two lines per call; keep the log from growing
    dispatcher.handle(read_request, "main");
  });
  if (sink.last.size() < kPayload || sink.last_fn != 2) {
    std::fprintf(stderr, "read_file_chunk failed: %.200s\n", sink.last.c_str());
    return 1;
  }
  const Rate read_generic = mb_per_s(generic_iterations, [&] {
    const json req = json::parse(read_request);
    const auto bytes = read_at(req["path"].get<std::string>(), req["offset"].get<std::uint64_t>(), req["size"].get<std::size_t>());
    sink.last = json(bytes).dump();
  });

  // write_file_chunk: a 1 MiB byte array in the request, null in the reply.
  std::string write_request = request_head("write_file_chunk", key) + ",\"path\":\"payload.bin\",\"offset\":0,\"data\":";
  write_request += json(payload).dump();
  write_request += "}";
  const Rate write_fast = mb_per_s(iterations, [&] {
    dispatcher.handle(write_request, "main");
    dispatcher.wait_idle();
  });
  if (sink.last != "null" || sink.last_fn != 2) {
    std::fprintf(stderr, "write_file_chunk failed: %.200s\n", sink.last.c_str());
    return 1;
  }
  const Rate write_generic = mb_per_s(generic_iterations, [&] {
    const json req = json::parse(write_request);
    write_at(req["path"].get<std::string>(), req["offset"].get<std::uint64_t>(), req["data"].get<std::vector<std::uint8_t>>());
    sink.last = json(nullptr).dump();
  });

  std::printf("bridge payload, 1 MiB per call, %d dispatcher and %d generic calls each (MB/s of file content)\n", iterations,
              generic_iterations);
  std::printf("%-18s %10s %10s %10s %10s %9s\n", "", "dispatcher", "generic", "dispatcher", "generic", "ratio");
  std::printf("%-18s %10s %10s %10s %10s %9s\n", "command", "(cpu)", "(cpu)", "(wall)", "(wall)", "(cpu)");
  row("read_file_chunk", read_fast, read_generic);
  row("write_file_chunk", write_fast, write_generic);
  std::printf("target: >= 100 MB/s and >= 10x the generic reader/writer, judged by CPU time (the wall clock\n"
              "depends on what else the machine runs; load average now %.1f)\n", load_average());

  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
