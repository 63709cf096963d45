#include "core/host_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/file_append.h"

namespace updater {

std::string format_log_line(std::int64_t seconds_since_epoch, std::string_view message) {
  std::string line = "[" + std::to_string(seconds_since_epoch < 0 ? 0 : seconds_since_epoch) + "] ";
  line.append(message);
  line.push_back('\n');
  return line;
}

namespace {

std::atomic<std::FILE*> g_echo{stdout};
std::atomic<const char*> g_file_name{"updater.log"};

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::filesystem::path log_file_path(const std::filesystem::path& project_dir) {
  return project_dir / ".appconfig" / g_file_name.load();
}

void set_log_file_name(const char* name) {
  g_file_name.store(name);
}

void write_log(std::string_view message) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string line = format_log_line(std::chrono::duration_cast<std::chrono::seconds>(now).count(), message);

  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) {
    const auto path = log_file_path(cwd);
    std::filesystem::create_directories(path.parent_path(), ec);
    platform::append_whole(path, line);
  }

  std::FILE* echo = g_echo.load();
  if (echo == nullptr) return;
  // One fwrite per line keeps concurrent writers' copies whole.
  std::string out(trim(line));
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), echo);
  std::fflush(echo);
}

void set_log_echo(std::FILE* stream) {
  g_echo.store(stream);
}

void delete_log() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (ec) return;
  std::filesystem::remove(log_file_path(cwd), ec);
}

}  // namespace updater
