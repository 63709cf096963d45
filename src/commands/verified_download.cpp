#include "commands/verified_download.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "commands/digest.h"
#include "commands/file_steps.h"
#include "commands/game_file_steps.h"
#include "commands/http_steps.h"
#include "core/host_log.h"
#include "platform/file.h"
#include "platform/os_error.h"

namespace updater::commands {

namespace {

namespace fs = std::filesystem;
using platform::File;

constexpr std::uint64_t kProgressStep = 1048576;
constexpr const char* kProgressEvent = "download-progress";

std::string size_mismatch(std::uint64_t downloaded, std::uint64_t total) {
  return "Tamanho do arquivo baixado (" + std::to_string(downloaded) + ") não corresponde ao esperado (" +
         std::to_string(total) + ")";
}

std::string hash_mismatch(const std::string& expected, const std::string& received) {
  return "Hash do arquivo baixado não corresponde ao esperado. Esperado: " + expected + ", Recebido: " + received;
}

// "bytes {from}-..." in a 206 answer's Content-Range: the server continues where the part ends.
bool continues_at(const platform::HttpResponseHead& response, std::uint64_t from) {
  if (response.status != 206) return false;
  const auto range = header_value(response.headers, "content-range");
  return range && range->rfind("bytes " + std::to_string(from) + "-", 0) == 0;
}

void remove_quietly(const fs::path& path) {
  std::string ignored;
  platform::remove_file(path, ignored);
}

}  // namespace

Outcome download_verified(CommandContext& ctx) {
  const std::string& url = ctx.args.str(0);
  const fs::path destination = ctx.args.path(1);
  const platform::HttpHeaders base_headers = header_set(ctx.args.any(2));
  const std::uint64_t size = ctx.args.u64(3);
  const std::string& expected = ctx.args.str(4);
  const bool on_progress = ctx.args.boolean(5);
  const fs::path part = download_part_path(destination);

  write_log("Iniciando download verificado de " + url);
  std::string error;
  if (!ensure_parent(destination, error)) return Outcome::error("Erro ao criar diretório: " + error);

  // What an earlier attempt left: a whole part that matches only needs its rename; a shorter one is
  // hashed so far and continued; anything else starts again.
  Sha256 hash;
  std::uint64_t kept = 0;
  {
    std::string why;
    File earlier = File::open(part, File::Mode::Read, why);
    if (earlier.is_open() && earlier.length(kept, why) && kept > 0 && kept <= size) {
      std::string digest;
      if (kept == size) {
        if (hash_prefix(earlier, kept, digest, why) && digest == expected) {
          earlier = File();
          if (!platform::rename_entry(part, destination, error)) return Outcome::error("Erro ao finalizar arquivo: " + error);
          write_log("Download verificado: " + platform::path_display_text(destination) + " (" + std::to_string(size) + " bytes)");
          return Outcome::null();
        }
        kept = 0;
      } else {
        std::vector<std::uint8_t> buffer(1 << 20);
        bool ok = earlier.seek(0, why);
        for (std::uint64_t left = kept; ok && left > 0;) {
          const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
          ok = earlier.read_exact({buffer.data(), piece}, why);
          if (ok) hash.update({buffer.data(), piece});
          left -= piece;
        }
        if (!ok) {
          kept = 0;
          hash.hex_digest();
        }
      }
    } else {
      kept = 0;
    }
  }

  File file = File::open(part, File::Mode::Update, error);
  if (!file.is_open()) return Outcome::error(write_failure("Erro ao criar arquivo: ", part, error));
  const auto restart = [&] {
    std::string why;
    kept = 0;
    hash.hex_digest();
    std::uint64_t present = 0;
    if (file.length(present, why) && present > 0 && !file.set_length(0, why)) return false;
    return file.seek(0, why);
  };
  if (kept == 0 && !restart()) return Outcome::error("Erro ao criar arquivo: " + platform::last_os_error_text());
  if (kept > 0) write_log("Retomando download de " + platform::path_display_text(destination) + " a partir de " + std::to_string(kept) + " bytes");

  platform::HttpRequest request;
  request.url = url;
  request.headers = base_headers;
  if (kept > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(kept) + "-");

  SequentialWriter writer(file, part);
  std::uint64_t downloaded = kept;
  std::uint64_t last_reported = kept;
  std::string failure;
  bool keep_part = true;

  const auto report = [&] {
    last_reported = downloaded;
    const double percentage = size == 0 ? 100.0 : static_cast<double>(downloaded) / static_cast<double>(size) * 100.0;
    try {
      json payload = json::object();
      payload["downloaded"] = downloaded;
      payload["total"] = size;
      payload["percentage"] = percentage;
      ctx.events.emit_to(ctx.window_label, kProgressEvent, payload);
    } catch (const std::exception&) {
      // A page that cannot take the event does not stop the download.
    }
  };

  platform::HttpStreamHandlers handlers;
  handlers.on_response = [&](const platform::HttpResponseHead& response) {
    if (!is_success(response.status)) {
      failure = http_status_error(response.status);
      return false;
    }
    // A server that ignores the range sends the whole file again: start the part over.
    if (kept > 0 && !continues_at(response, kept)) {
      write_log("Servidor não retomou o download; recomeçando " + platform::path_display_text(destination));
      if (!restart()) {
        failure = "Erro ao criar arquivo: " + platform::last_os_error_text();
        return false;
      }
      downloaded = 0;
      last_reported = 0;
    }
    if (!file.seek(kept, error)) {
      failure = "Erro ao criar arquivo: " + error;
      return false;
    }
    return true;
  };
  handlers.on_body = [&](std::string_view piece) {
    if (downloaded + piece.size() > size) {
      failure = size_mismatch(downloaded + piece.size(), size);
      keep_part = false;
      return false;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    if (!writer.write(bytes)) {
      failure = writer.error();
      return false;
    }
    hash.update(bytes);
    downloaded += piece.size();
    if (on_progress && (downloaded - last_reported > kProgressStep || downloaded == size)) report();
    return true;
  };

  const auto got = platform::http_stream(request, handlers);
  // What arrived before a dropped connection stays in the part for the next attempt to continue.
  if (!writer.flush() && failure.empty()) failure = writer.error();
  if (failure.empty() && !got.error.empty()) {
    failure = (got.responded ? "Erro ao baixar chunk: " : "Erro na requisição: ") + got.error;
  }
  if (failure.empty() && downloaded != size) failure = size_mismatch(downloaded, size);
  if (!failure.empty()) {
    // A full disk gets its room back; a part that cannot be continued is of no use.
    if (!keep_part || failure.rfind(kDiskFullText, 0) == 0) {
      file = File();
      remove_quietly(part);
    }
    write_log("Erro no download verificado de " + platform::path_display_text(destination) + ": " + failure);
    return Outcome::error(failure);
  }
  if (on_progress && size == 0) report();

  const std::string received = hash.hex_digest();
  file = File();
  if (received != expected) {
    remove_quietly(part);
    const std::string text = hash_mismatch(expected, received);
    write_log("Erro no download verificado de " + platform::path_display_text(destination) + ": " + text);
    return Outcome::error(text);
  }
  if (!platform::rename_entry(part, destination, error)) {
    remove_quietly(part);
    return Outcome::error("Erro ao finalizar arquivo: " + error);
  }
  write_log("Download verificado: " + platform::path_display_text(destination) + " (" + std::to_string(size) + " bytes)");
  return Outcome::null();
}

}  // namespace updater::commands
