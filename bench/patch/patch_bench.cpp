// bench/patch: what the launcher's delta road fetches and how long it takes, against rsync (literal data)
// and zsync (control file plus fetched bytes), same files, one run, over a loopback HTTP server.
//
//   patch_bench <work folder> <size in bytes> <file server address> <its access log> [<line address> <MB/s>]
//
// The file server (nginx, started by run.sh) serves <work folder>/served and writes one access line per
// answer, "{uri} {body bytes sent}", from which every tool's bytes are counted alike. The line (the game
// service's /files/ over the same folder, all its answers together held to <MB/s>, as a player's line
// would hold them) times the patch, zsync and curl of the whole file again at that speed.
// For each of the five changes of tests/support/patch_cases.h applied to one seeded archive of <size>
// bytes: the manifest entry and fine index as the manifest builder makes them; patch_file_delta through
// the real dispatcher from the old file; `rsync --no-whole-file --stats`; `zsyncmake` + `zsync` over the
// same server; and, for time, curl of the whole new file and cp of the old one.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "manifest_builder.h"
#include "support/bridge_harness.h"
#include "support/patch_cases.h"

namespace {

namespace fs = std::filesystem;
using namespace updater::test;
using Clock = std::chrono::steady_clock;
using updater::json;

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; its standard output, and the seconds it took.
std::string run(const std::string& command, double& seconds) {
  const auto start = Clock::now();
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

std::uint64_t number_after(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return 0;
  std::string digits;
  for (const char c : m[1].str()) if (c >= '0' && c <= '9') digits += c;
  return digits.empty() ? 0 : std::stoull(digits);
}

std::string mb(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) / 1e6);
  return buf;
}

std::string sec(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

// Body bytes the server sent for `uri` so far, by its access log.
std::uint64_t served_bytes(const fs::path& log, const std::string& uri) {
  std::ifstream in(log);
  std::uint64_t sum = 0;
  std::string u;
  std::uint64_t n = 0;
  while (in >> u >> n) {
    if (u == uri) sum += n;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: patch_bench <work folder> <size in bytes> <file server address> <its access log> [<line address> <MB/s>]\n");
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  const std::size_t size = std::stoull(argv[2]);
  const std::string base = argv[3];
  const fs::path access_log = argv[4];
  const std::string line = argc == 7 ? argv[5] : "";
  const double line_mb = argc == 7 ? std::stod(argv[6]) : 0;
  const fs::path served = work / "served";
  fs::create_directories(served);
  const auto bytes_served = [&](const std::string& uri) { return served_bytes(access_log, uri); };
  const auto old_bytes = patch_case_bytes(size, 17);
  const fs::path old_file = work / "old.pck";
  write_file(old_file, old_bytes);

  // The host fetches only from its allowed file hosts: this server is one.
  setenv("UPDATER_FILE_HOSTS", (line.empty() ? base : base + ";" + line).c_str(), 1);
  TempProject project;
  BridgeHarness bridge;
  const auto coarse = manifest_builder::coarse_params(1u << 20);

  std::cout << "archive " << mb(size) << " MB; bytes in MB, times in s (loopback";
  if (!line.empty()) std::cout << ", then a line of " << line_mb << " MB/s";
  std::cout << ")\n| case | changed | launcher fetches (index) | rsync literal | zsync total (control) | fetched / zsync | fetched / (rsync + index) | "
               "patch | zsync | curl whole | cp + curl changed | patch / (cp + curl changed) |";
  if (!line.empty()) std::cout << " line: patch | zsync | curl whole | patch / curl whole |";
  std::cout << "\n|---|---|---|---|---|---|---|---|---|---|---|---|" << (line.empty() ? "" : "---|---|---|---|") << "\n";
  const std::string only = std::getenv("BENCH_PATCH_CASES") ? std::getenv("BENCH_PATCH_CASES") : "";
  for (const auto& c : patch_cases()) {
    if (!only.empty() && ("," + only + ",").find("," + std::string(c.name) + ",") == std::string::npos) continue;
    auto fresh = c.make(old_bytes, 3);
    const fs::path new_file = served / (std::string(c.name) + ".pck");
    write_file(new_file, fresh);
    // The bytes of the new file found nowhere in the old one, as rsync's and zsync's ideal: what differs.
    std::uint64_t changed = 0;
    if (std::string(c.name) == "append") changed = fresh.size() - old_bytes.size();
    else if (std::string(c.name) == "insert") changed = 4096;
    else if (std::string(c.name) == "scattered") changed = std::min<std::size_t>(200, size / 65536) * 4096;
    else if (std::string(c.name) == "region") changed = size / 24;
    fresh.clear();
    fresh.shrink_to_fit();

    const auto entry = manifest_builder::hash_file(new_file, new_file.filename().string(), coarse, true);
    write_file(served / (new_file.filename().string() + manifest_builder::kIndexSuffix), entry.index);
    json chunks = json::array();
    for (const auto& ch : entry.chunks) chunks.push_back({ch.offset, ch.size, ch.hash});
    // One patch of the installed old file from `from` (a server's address for the file); its seconds.
    const auto patch_from = [&](const std::string& from, double& seconds) {
      fs::copy_file(old_file, project / "game.pck", fs::copy_options::overwrite_existing);
      // cp's sync: the old file is on disk, as an installed one would be, before the clock starts.
      double ignored = 0;
      run("sync -f '" + (project / "game.pck").string() + "'", ignored);
      const auto start = Clock::now();
      const auto r = bridge.call("patch_file_delta", {{"path", "game.pck"}, {"source", "game.pck"}, {"size", entry.size}, {"hash", entry.hash},
                                                      {"chunks", chunks},
                                                      {"index", {{"url", from + ".cdcidx"}, {"size", entry.index.size()}, {"hash", entry.index_hash}}},
                                                      {"url", from}, {"headers", json::object()}, {"onProgress", false}},
                                 std::chrono::minutes(30));
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (!r.ok || !r.value["error"].is_null()) {
        std::cerr << c.name << ": " << (r.ok ? r.value["error"].dump() : r.error) << "\n";
        return false;
      }
      return true;
    };
    const std::string url = (base + "/" + new_file.filename().string());
    const auto before = bytes_served("/" + new_file.filename().string());
    const auto before_index = bytes_served("/" + new_file.filename().string() + ".cdcidx");
    double patch_s = 0;
    if (!patch_from(url, patch_s)) return 1;
    const std::uint64_t data = bytes_served("/" + new_file.filename().string()) - before;
    const std::uint64_t index = bytes_served("/" + new_file.filename().string() + ".cdcidx") - before_index;

    double t = 0;
    const fs::path rsync_target = work / "rsync.pck";
    fs::copy_file(old_file, rsync_target, fs::copy_options::overwrite_existing);
    const std::string rsync = run("rsync --no-whole-file --stats '" + new_file.string() + "' '" + rsync_target.string() + "'", t);
    const std::uint64_t literal = number_after(rsync, "Literal data: ([0-9,]+)");
    fs::remove(rsync_target);

    const fs::path control = served / (new_file.filename().string() + ".zsync");
    // The file's address relative to the control file's: the same control file serves both servers.
    run("cd '" + served.string() + "' && zsyncmake -u '" + new_file.filename().string() + "' -o '" + control.string() + "' '" +
        new_file.string() + "' 2>&1", t);
    const fs::path zsync_out = work / "zsync.pck";
    const auto zsync_from = [&](const std::string& server) {
      double s = 0;
      run("cd '" + work.string() + "' && zsync -q -i '" + old_file.string() + "' -o '" + zsync_out.string() + "' '" +
              (server + "/" + control.filename().string()) + "' >/dev/null 2>&1", s);
      fs::remove(zsync_out);
      return s;
    };
    const double zsync_s = zsync_from(base);
    const std::uint64_t control_bytes = fs::file_size(control);
    // zsync fetches the control file and the ranges from the same server: all of it is what it moved.
    const std::uint64_t zsync_total = bytes_served("/" + control.filename().string()) +
                                      (bytes_served("/" + new_file.filename().string()) - before - data);

    double curl_s = 0, cp_s = 0;
    run("curl -s -o /dev/null '" + url + "'", curl_s);
    run("cp '" + old_file.string() + "' '" + (work / "cp.pck").string() + "' && sync -f '" + work.string() + "'", cp_s);
    fs::remove(work / "cp.pck");
    const double changed_curl = curl_s * static_cast<double>(changed) / static_cast<double>(entry.size);

    const std::uint64_t fetched = data + index;
    const auto ratio = [](double a, double b) { return sec(a / std::max(b, 1e-9)); };
    std::ostringstream row;
    row << "| " << c.name << " | " << mb(changed) << " | " << mb(fetched) << " (" << mb(index) << ") | " << mb(literal) << " | "
              << mb(zsync_total) << " (" << mb(control_bytes) << ") | " << ratio(double(fetched), double(zsync_total)) << " | "
              << ratio(double(fetched), double(literal + index)) << " | " << sec(patch_s) << " | " << sec(zsync_s) << " | " << sec(curl_s)
              << " | " << sec(cp_s + changed_curl) << " | " << ratio(patch_s, cp_s + changed_curl) << " |";
    if (!line.empty()) {
      const std::string line_url = line + "/" + new_file.filename().string();
      double line_patch_s = 0, line_curl_s = 0;
      if (!patch_from(line_url, line_patch_s)) return 1;
      const double line_zsync_s = zsync_from(line);
      run("curl -s -o /dev/null '" + line_url + "'", line_curl_s);
      row << " " << sec(line_patch_s) << " | " << sec(line_zsync_s) << " | " << sec(line_curl_s) << " | " << ratio(line_patch_s, line_curl_s)
                << " |";
    }
    std::cout << row.str() << std::endl;
    fs::remove(control);
    fs::remove(new_file);
    fs::remove(served / (new_file.filename().string() + manifest_builder::kIndexSuffix));
  }
  fs::remove(old_file);
  return 0;
}
