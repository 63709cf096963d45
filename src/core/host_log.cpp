#include "core/host_log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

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
std::atomic<bool> g_at_once{false};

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

void set_log_written_at_once(bool at_once) {
  g_at_once.store(at_once);
}

void set_log_file_name(const char* name) {
  g_file_name.store(name);
}

void write_log(std::string_view message) {
  write_log_lines(std::span<const std::string_view>(&message, 1));
}

namespace {

// Lines wait here for a moment and reach the file together: a hundred downloads at once write a few
// lines each per file, and one open, append and close per line cost more than the rest of a small
// file's download. Whatever is waiting goes out before the host answers any command (so a caller that
// got its answer finds its lines), when kMaxPending bytes wait, kFlushDelay after the first line, at
// delete_log and when the process ends through exit_process or main's return.
constexpr auto kFlushDelay = std::chrono::milliseconds(100);
constexpr std::size_t kMaxPending = 64 * 1024;

class PendingLog {
 public:
  static PendingLog& shared() {
    // Never destroyed: the flushing thread and late writers may outlive static destruction.
    static PendingLog* log = [] {
      auto* l = new PendingLog();
      std::atexit([] { PendingLog::shared().flush(); });
      return l;
    }();
    return *log;
  }

  // `lines` for the file at `path` (empty: no file, the echo only) and their trimmed copy for the echo.
  void add(std::filesystem::path path, std::string lines, std::string echo) {
    std::unique_lock lock(mutex_);
    // Lines for another file (the project folder or the file name changed) first send those waiting,
    // so each file still gets its lines in the order they were written.
    while (!lines_.empty() && path != path_) write_locked(lock);
    const bool was_empty = lines_.empty() && echo_.empty();
    path_ = std::move(path);
    lines_ += lines;
    echo_ += echo;
    if (g_at_once.load() || lines_.size() + echo_.size() >= kMaxPending) {
      write_locked(lock);
      return;
    }
    if (was_empty) {
      if (!flusher_started_) {
        flusher_started_ = true;
        std::thread([this] { flush_loop(); }).detach();
      }
      due_ = true;
      wake_.notify_one();
    }
  }

  void flush() {
    std::unique_lock lock(mutex_);
    write_locked(lock);
  }

 private:
  // Writes what waits, in one append per file; writers that come meanwhile queue behind, so the
  // file's order is the order of writing.
  void write_locked(std::unique_lock<std::mutex>& lock) {
    while (writing_) written_.wait(lock);
    if (lines_.empty() && echo_.empty()) return;
    std::string lines = std::move(lines_);
    std::string echo = std::move(echo_);
    const std::filesystem::path path = path_;
    lines_.clear();
    echo_.clear();
    due_ = false;
    writing_ = true;
    lock.unlock();
    if (!lines.empty() && !path.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      platform::append_whole(path, lines);
    }
    if (std::FILE* out = g_echo.load(); out != nullptr && !echo.empty()) {
      std::fwrite(echo.data(), 1, echo.size(), out);
      std::fflush(out);
    }
    lock.lock();
    writing_ = false;
    written_.notify_all();
  }

  void flush_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return due_; });
      // The first line waits its delay whatever comes after it; an earlier flush leaves nothing to write.
      wake_.wait_until(lock, std::chrono::steady_clock::now() + kFlushDelay, [] { return false; });
      write_locked(lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::filesystem::path path_;
  std::string lines_;
  std::string echo_;
  bool due_ = false;
  bool writing_ = false;
  bool flusher_started_ = false;
};

}  // namespace

void write_log_lines(std::span<const std::string_view> messages) {
  if (messages.empty()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  std::string lines;
  for (const auto message : messages) lines += format_log_line(seconds, message);

  std::filesystem::path path;
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) path = log_file_path(cwd);

  std::string echo;
  if (g_echo.load() != nullptr) {
    for (std::size_t start = 0; start < lines.size();) {
      const std::size_t end = lines.find('\n', start);
      echo += trim(std::string_view(lines).substr(start, end - start));
      echo.push_back('\n');
      start = end + 1;
    }
  }
  PendingLog::shared().add(std::move(path), std::move(lines), std::move(echo));
}

void flush_log() {
  PendingLog::shared().flush();
}

void set_log_echo(std::FILE* stream) {
  g_echo.store(stream);
}

void delete_log() {
  flush_log();
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (ec) return;
  std::filesystem::remove(log_file_path(cwd), ec);
}

}  // namespace updater
