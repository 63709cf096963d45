// Payload throughput of the two chunk commands through the real dispatcher (request text in, reply text
// out), beside the same work done with nlohmann-json's generic reader and writer, in one run.
//
//   bridge_payload_bench [iterations]
#include <chrono>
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

template <typename Fn>
double mb_per_s(int iterations, Fn&& fn) {
  fn();  // warm caches and the page cache
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) fn();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(kPayload) * iterations / seconds / 1e6;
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

void row(const char* name, double fast, double generic) {
  std::printf("%-18s %12.1f %12.1f %9.1fx   %s\n", name, fast, generic, fast / generic,
              fast >= 100.0 && fast >= 10.0 * generic ? "ok" : "BELOW TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 20;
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
  const double read_fast = mb_per_s(iterations, [&] {
    updater::delete_log();  // the command logs two lines per call; keep the log from growing
    dispatcher.handle(read_request, "main");
  });
  if (sink.last.size() < kPayload || sink.last_fn != 2) {
    std::fprintf(stderr, "read_file_chunk failed: %.200s\n", sink.last.c_str());
    return 1;
  }
  const double read_generic = mb_per_s(iterations, [&] {
    const json req = json::parse(read_request);
    const auto bytes = read_at(req["path"].get<std::string>(), req["offset"].get<std::uint64_t>(), req["size"].get<std::size_t>());
    sink.last = json(bytes).dump();
  });

  // write_file_chunk: a 1 MiB byte array in the request, null in the reply.
  std::string write_request = request_head("write_file_chunk", key) + ",\"path\":\"payload.bin\",\"offset\":0,\"data\":";
  write_request += json(payload).dump();
  write_request += "}";
  const double write_fast = mb_per_s(iterations, [&] {
    dispatcher.handle(write_request, "main");
    dispatcher.wait_idle();
  });
  if (sink.last != "null" || sink.last_fn != 2) {
    std::fprintf(stderr, "write_file_chunk failed: %.200s\n", sink.last.c_str());
    return 1;
  }
  const double write_generic = mb_per_s(iterations, [&] {
    const json req = json::parse(write_request);
    write_at(req["path"].get<std::string>(), req["offset"].get<std::uint64_t>(), req["data"].get<std::vector<std::uint8_t>>());
    sink.last = json(nullptr).dump();
  });

  std::printf("bridge payload, 1 MiB per call, %d calls each (MB/s of file content)\n", iterations);
  std::printf("%-18s %12s %12s %10s\n", "command", "dispatcher", "generic", "ratio");
  row("read_file_chunk", read_fast, read_generic);
  row("write_file_chunk", write_fast, write_generic);
  std::printf("target: >= 100 MB/s and >= 10x the generic reader/writer\n");

  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
