/*
 * Implements two HTTP download commands. Both probe the URL with HEAD and then stream a GET into a
 * file through a Transfer, which opens the destination only on a 2xx answer and records the first
 * failure. download_file_streaming tolerates an unknown size, creates the parent folder before any
 * request, writes through an 8 KiB buffer and keeps going when an event cannot be delivered.
 * download_file requires a Content-Length, creates the folder only on success, writes unbuffered
 * and stops when an event fails. Both compare the byte count with the announced size only after
 * flushing and closing the file.
 */
#include "commands/downloads.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "commands/http_steps.h"
#include "core/host_log.h"
#include "platform/file.h"
#include "platform/http_client.h"
#include "platform/os_error.h"

namespace updater::commands {

namespace {

namespace fs = std::filesystem;
using platform::HttpHeaders;

constexpr std::size_t kWriteBufferSize = 8192;
// Progress is reported at most once per this many bytes (plus the final report), so multi-gigabyte
// files flood neither the page nor the log.
constexpr std::uint64_t kProgressStep = 1048576;
constexpr const char* kProgressEvent = "download-progress";

// Content-Length as an unsigned decimal integer; absent when missing or not such a number.
std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (!same_name(name, "content-length")) continue;
    std::uint64_t n = 0;
    const char* end = value.data() + value.size();
    // Accepts only digits that fill the whole value: "1024" gives 1024, while " 1024", "12a" or an
    // empty value give no length; only the first header that same_name matches is used.
    const auto [ptr, ec] = std::from_chars(value.data(), end, n);
    if (value.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

std::string format_fixed(double value, int decimals) {
  char text[64];
  // The precision comes from decimals: 12.345 with 1 decimal gives "12.3".
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The destination file, written directly or through a small buffer. Failures keep the system error text.
class Destination {
 public:
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  // What arrived before a failure is kept: the buffer goes to the file even then.
  ~Destination() { flush_buffer(); }

  // Creates or truncates; null and `error` set on failure.
  static std::unique_ptr<Destination> create(const std::string& path, std::size_t buffer_size, std::string& error) {
    platform::File file = platform::File::open(platform::path_from_utf8(path), platform::File::Mode::Truncate, error);
    if (!file.is_open()) return nullptr;
    return std::unique_ptr<Destination>(new Destination(std::move(file), buffer_size));
  }

  // A piece that does not fit the buffer's free space flushes it first; a piece at least as large as
  // the buffer goes to the file directly.
  bool write(std::string_view piece) {
    // With no reserved capacity, as when download_file passes 0, every piece goes straight to the
    // file.
    if (buffer_.capacity() == 0) return write_all(piece);
    // With capacity 8192 and 8000 bytes buffered, a 500-byte piece first flushes the 8000 and is
    // then buffered; a 9000-byte piece flushes and is then written directly.
    if (buffer_.size() + piece.size() > buffer_.capacity() && !flush_buffer()) return false;
    if (piece.size() >= buffer_.capacity()) return write_all(piece);
    buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    return true;
  }

  bool flush() { return flush_buffer(); }
  const std::string& error() const { return error_; }

 private:
  Destination(platform::File file, std::size_t buffer_size) : file_(std::move(file)) { buffer_.reserve(buffer_size); }

  bool flush_buffer() {
    if (buffer_.empty()) return true;
    // The buffer is cleared even when the write fails, so the destructor does not retry those
    // bytes; the failure stays in error_.
    const bool ok = write_all(std::string_view(buffer_.data(), buffer_.size()));
    buffer_.clear();
    return ok;
  }

  bool write_all(std::string_view data) {
    return file_.write_all({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, error_);
  }

  platform::File file_;
  std::vector<char> buffer_;
  std::string error_;
};

json progress_payload(std::uint64_t downloaded, std::uint64_t total, double percentage) {
  json payload = json::object();
  payload["downloaded"] = downloaded;
  payload["total"] = total;
  payload["percentage"] = percentage;
  return payload;
}

std::string size_mismatch(std::uint64_t downloaded, std::uint64_t total) {
  return "Tamanho do arquivo baixado (" + std::to_string(downloaded) + ") não corresponde ao esperado (" +
         std::to_string(total) + ")";
}

// The GET side of both download commands: the destination opens once a 2xx answer starts, and the first
// failure ends the transfer with its text kept for the command's answer.
struct Transfer {
  std::unique_ptr<Destination> file;
  std::string failure;
  std::uint64_t downloaded = 0;

  // A non-2xx status stops the stream before the destination is created or truncated.
  bool open(const platform::HttpResponseHead& response, const std::string& path, std::size_t buffer_size) {
    if (!is_success(response.status)) return fail(http_status_error(response.status));
    std::string error;
    file = Destination::create(path, buffer_size, error);
    return file ? true : fail("Erro ao criar arquivo: " + error);
  }

  bool write(std::string_view piece) {
    // downloaded counts only bytes the destination accepted, whether buffered or written.
    if (!file->write(piece)) return fail("Erro ao escrever chunk: " + file->error());
    downloaded += piece.size();
    return true;
  }

  // Always returns false, so a handler can return fail(...) to stop the stream.
  bool fail(std::string text) {
    failure = std::move(text);
    return false;
  }
};

// Sends the same headers as the GET will; callers use only the status and headers of the result.
platform::HttpResult head_of(const std::string& url, const HttpHeaders& headers) {
  platform::HttpRequest request;
  request.method = "HEAD";
  request.url = url;
  request.headers = headers;
  return platform::http_fetch_shared(request);
}

}  // namespace

Outcome download_file_streaming(CommandContext& ctx) {
  const std::string& url = ctx.args.str(0);
  const std::string& destination = ctx.args.str(1);
  const bool on_progress = ctx.args.boolean(3);

  write_log("Iniciando download em streaming de " + url);
  const HttpHeaders headers = header_set(ctx.args.any(2));

  // The parent folder is made before any request, so a failure later on can still leave the new
  // folder behind.
  const fs::path parent = platform::path_from_utf8(destination).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    if (!fs::exists(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec) return Outcome::error("Erro ao criar diretório: " + platform::os_error_text(ec));
    }
  }

  const auto head = head_of(url, headers);
  if (!head.response) return Outcome::error("Erro no HEAD request: " + head.error);
  // Here a non-2xx HEAD fails the command; download_file does not check the HEAD status and leaves
  // that to the GET.
  if (!is_success(head.response->status)) return Outcome::error(http_status_error(head.response->status));

  // A missing or malformed Content-Length makes total 0, an unknown size: the percentage stays 0
  // and the final size check is skipped.
  const std::uint64_t total = content_length(head.response->headers).value_or(0);
  write_log("Tamanho total do arquivo: " + std::to_string(total) + " bytes");

  Transfer transfer;
  // Bound by reference, so the lambdas below always see the transfer's running count.
  const std::uint64_t& downloaded = transfer.downloaded;
  std::uint64_t last_reported = 0;

  const auto report = [&] {
    last_reported = downloaded;
    const double percentage = total == 0 ? 0.0 : static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
    // Logs only near whole percentages: at 42.05% the fraction 0.05 is under 0.1 and is logged, at
    // 42.5% it is not; reaching total always logs.
    if (downloaded == total || percentage - std::floor(percentage) < 0.1) {
      write_log("Download: " + std::to_string(downloaded) + "/" + std::to_string(total) + " bytes (" +
                format_fixed(percentage, 1) + "%)");
    }
    try {
      // The last argument marks the final event, sent once the count equals total.
      ctx.events.emit_progress_to(ctx.window_label, kProgressEvent, progress_payload(downloaded, total, percentage),
                                  downloaded == total);
    } catch (const std::exception&) {
      // A page that cannot take the event does not stop the download.
    }
  };

  platform::HttpStreamHandlers handlers;
  handlers.on_response = [&](const platform::HttpResponseHead& response) {
    return transfer.open(response, destination, kWriteBufferSize);
  };
  handlers.on_body = [&](std::string_view piece) {
    if (!transfer.write(piece)) return false;
    // Reports when more than 1 MiB has arrived since the last report (for example at 1048577
    // bytes), and when the count reaches total.
    if (on_progress && (downloaded - last_reported > kProgressStep || downloaded == total)) report();
    return true;
  };

  platform::HttpRequest get_request;
  get_request.url = url;
  get_request.headers = headers;
  const auto got = platform::http_stream(get_request, handlers);
  // The handler's recorded failure is checked first, so its specific text takes precedence over
  // whatever error the stream reports for the stop.
  if (!transfer.failure.empty()) return Outcome::error(transfer.failure);
  if (!got.error.empty()) {
    // responded tells whether the failure came after the server had answered, which picks the
    // prefix.
    return Outcome::error((got.responded ? "Erro ao baixar chunk: " : "Erro na requisição: ") + got.error);
  }
  // An empty body of unknown size is complete as it stands, and says so once.
  if (on_progress && total == 0 && downloaded == 0) report();

  // The last buffered bytes are flushed explicitly so that a write error is reported; the reset
  // then closes the file before the size check.
  if (!transfer.file->flush()) return Outcome::error("Erro ao finalizar arquivo: " + transfer.file->error());
  transfer.file.reset();
  write_log("Download em streaming concluído: " + std::to_string(downloaded) + " bytes");

  // Checked after closing, so a body of the wrong size is reported as an error while its bytes
  // stay in the file.
  if (total != 0 && total != downloaded) return Outcome::error(size_mismatch(downloaded, total));
  return Outcome::null();
}

Outcome download_file(CommandContext& ctx) {
  const std::string& url = ctx.args.str(0);
  const std::string& path = ctx.args.str(1);
  // Headers arrive here as name/value pairs, not through header_set as in the streaming command.
  const HttpHeaders headers(ctx.args.pairs(2).begin(), ctx.args.pairs(2).end());

  write_log("Iniciando download de " + url);

  const auto head = head_of(url, headers);
  if (!head.response) return Outcome::error("Erro no HEAD request: " + head.error);

  const auto announced = content_length(head.response->headers);
  // Unlike the streaming command, an unknown size fails before any GET is sent.
  if (!announced) return Outcome::error("Não foi possível determinar o tamanho do arquivo");
  const std::uint64_t total = *announced;
  write_log("Tamanho total confirmado: " + std::to_string(total) + " bytes");

  Transfer transfer;
  const std::uint64_t& downloaded = transfer.downloaded;

  // A failed event ends the download: the exception text becomes the transfer's failure, and the
  // false result stops the stream.
  const auto emit = [&](double percentage, bool last) {
    try {
      ctx.events.emit_progress_to(ctx.window_label, kProgressEvent, progress_payload(downloaded, total, percentage), last);
    } catch (const std::exception& e) {
      return transfer.fail(e.what());
    }
    return true;
  };

  platform::HttpStreamHandlers handlers;
  handlers.on_response = [&](const platform::HttpResponseHead& response) {
    // The folder is made only once the service answers with the file.
    const fs::path parent = platform::path_from_utf8(path).parent_path();
    if (is_success(response.status) && !parent.empty()) {
      std::error_code ec;
      fs::create_directories(parent, ec);
      if (ec) return transfer.fail("Erro ao criar diretório: " + platform::os_error_text(ec));
    }
    // A buffer size of 0 writes each piece straight to the file.
    return transfer.open(response, path, 0);
  };
  handlers.on_body = [&](std::string_view piece) {
    if (!transfer.write(piece)) return false;
    // Reports only when the running count lands exactly on a multiple of 1 MiB, such as 2097152
    // bytes; a count that steps over a multiple is not reported.
    if (downloaded % kProgressStep == 0) {
      const double percentage = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
      write_log("Baixado: " + std::to_string(downloaded) + "/" + std::to_string(total) + " bytes (" +
                format_fixed(percentage, 2) + "%)");
      return emit(percentage, false);
    }
    return true;
  };

  platform::HttpRequest get_request;
  get_request.url = url;
  get_request.headers = headers;
  const auto got = platform::http_stream(get_request, handlers);
  if (!transfer.failure.empty()) return Outcome::error(transfer.failure);
  // Once the server has answered, its error text is returned as it stands; before that, it is
  // prefixed.
  if (!got.error.empty()) return Outcome::error(got.responded ? got.error : "Erro na requisição: " + got.error);

  // The final 100% event is sent before the size check, so the page hears of completion even when
  // the size turns out to be wrong.
  if (!emit(100.0, true)) return Outcome::error(transfer.failure);
  if (!transfer.file->flush()) return Outcome::error("Erro ao finalizar arquivo: " + transfer.file->error());
  transfer.file.reset();
  write_log("Download concluído: " + std::to_string(downloaded) + " bytes");

  // Always compared here, since a download without a known size has already failed.
  if (downloaded != total) return Outcome::error(size_mismatch(downloaded, total));
  return Outcome::null();
}

}  // namespace updater::commands
