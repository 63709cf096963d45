#include "core/host_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/file_append.h"

namespace updater {

namespace {

void append_unicode_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
}

// A message is one line whatever it holds: the characters that end or rewrite a line in a reader
// (C0 controls, DEL, C1 controls, and the Unicode line and paragraph separators) are written as
// escapes, so a path or text from elsewhere cannot split a message or forge lines of its own.
void append_escaped(std::string& out, std::string_view message) {
  const auto* s = reinterpret_cast<const unsigned char*>(message.data());
  const std::size_t n = message.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = s[i];
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x20 || c == 0x7F) {
      append_unicode_escape(out, c);
    } else if (c == 0xC2 && i + 1 < n && s[i + 1] >= 0x80 && s[i + 1] <= 0x9F) {
      append_unicode_escape(out, s[++i]);
    } else if (c == 0xE2 && i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9)) {
      append_unicode_escape(out, 0x2000u + (s[i + 2] - 0x80u));  // E2 80 A8 is U+2028
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

std::string format_log_line(std::int64_t seconds_since_epoch, std::string_view message) {
  // Appended piece by piece into one reserved string: GCC 12's optimiser reports a false overlap
  // (-Wrestrict) for the chain of `operator+` on temporaries that this replaces.
  const std::string seconds = std::to_string(seconds_since_epoch < 0 ? 0 : seconds_since_epoch);
  std::string line;
  line.reserve(seconds.size() + message.size() + 4);
  line.push_back('[');
  line.append(seconds);
  line.append("] ");
  append_escaped(line, message);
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
  write_log_lines(std::span<const std::string_view>(&message, 1));
}

void write_log_lines(std::span<const std::string_view> messages) {
  if (messages.empty()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  std::string lines;
  for (const auto message : messages) lines += format_log_line(seconds, message);

  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) {
    const auto path = log_file_path(cwd);
    std::filesystem::create_directories(path.parent_path(), ec);
    platform::append_whole(path, lines);
  }

  std::FILE* echo = g_echo.load();
  if (echo == nullptr) return;
  // One fwrite for all the lines keeps concurrent writers' copies whole.
  std::string out;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    out += trim(std::string_view(lines).substr(start, end - start));
    out.push_back('\n');
    start = end + 1;
  }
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
