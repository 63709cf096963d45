/*
 * patch_file turns its arguments into ChunkOrder records through read_chunks. copy_prefix then
 * seeds a neighbour part file with the first `size` bytes of the current file. Each chunk is
 * fetched with fetch_chunk, checked against its SHA-256 and written at its offset in the part. The
 * part's length is then checked, and it is synced, reread to hash it, and renamed over the file.
 * Every exit goes through the answer lambda, which deletes the part on failure and reports the
 * digests gathered so far.
 */
#include "commands/chunk_patch.h"

#include <filesystem>
#include <vector>

#include "commands/digest.h"
#include "commands/download_controls.h"
#include "commands/game_file_steps.h"
#include "commands/http_steps.h"
#include "core/config.h"
#include "platform/file.h"
#include "platform/http_meter.h"

namespace updater::commands {

namespace {

namespace fs = std::filesystem;
using platform::File;

// One element of the `chunks` argument: a byte range of the target file, the expected hex digest
// of its content, and the address that serves it.
struct ChunkOrder {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string hash;
  std::string url;
};

// Each element must be exactly [unsigned, unsigned, string, string]; the first element that is not
// stops the parse with its description. Offsets and sizes are taken as given, without any check of
// order or overlap.
bool read_chunks(const json& v, std::vector<ChunkOrder>& out, std::string& error) {
  const std::string prefix = "invalid args `chunks` for command `patch_file`: ";
  if (!v.is_array()) {
    error = prefix + "invalid type: " + describe_found(v) + ", expected a sequence";
    return false;
  }
  for (const auto& c : v) {
    if (!c.is_array() || c.size() != 4 || !c[0].is_number_unsigned() || !c[1].is_number_unsigned() || !c[2].is_string() ||
        !c[3].is_string()) {
      error = prefix + "invalid value: " + describe_found(c) + ", expected [offset, size, hash, url]";
      return false;
    }
    out.push_back({c[0].get<std::uint64_t>(), c[1].get<std::uint64_t>(), c[2].get<std::string>(), c[3].get<std::string>()});
  }
  return true;
}

// The first `limit` bytes of `from` into `to` (created or emptied).
bool copy_prefix(const fs::path& from, const fs::path& to, std::uint64_t limit, std::string& error) {
  File src = File::open(from, File::Mode::Read, error);
  if (!src.is_open()) return false;
  File dst = File::open(to, File::Mode::Truncate, error);
  if (!dst.is_open()) {
    error = write_failure("", to, error);
    return false;
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t left = limit; left > 0;) {
    std::size_t got = 0;
    // Each read asks for at most the smaller of what is left and the 1 MiB buffer, so no byte past
    // `limit` is read.
    if (!src.read_some({buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()))}, got, error)) return false;
    if (got == 0) break;
    if (!dst.write_all({buffer.data(), got}, error)) {
      error = write_failure("", to, error);
      return false;
    }
    left -= got;
  }
  return true;
}

// The chunk's bytes through a range request; more than the chunk's size is not taken in (a server that
// ignores the range would otherwise send the whole file into memory).
bool fetch_chunk(const ChunkOrder& chunk, const platform::HttpHeaders& headers, std::string& body, std::string& error) {
  // Chunk requests keep to the addresses the page's own HTTP requests are held to, redirects included.
  if (!config::url_in_http_scope(chunk.url)) {
    error = "Endereço fora do escopo HTTP: " + chunk.url;
    return false;
  }
  platform::HttpRequest request;
  request.url = chunk.url;
  request.headers = headers;
  request.redirect_allowed = [](const std::string& url) { return config::url_in_http_scope(url); };
  // The end of an HTTP range is inclusive. An offset of 1048576 with a size of 65536 asks for
  // "bytes=1048576-1114111". Zero-size chunks never get here, because patch_file skips them.
  request.headers.emplace_back("Range", "bytes=" + std::to_string(chunk.offset) + "-" + std::to_string(chunk.offset + chunk.size - 1));
  request.metered = true;
  long status = 0;
  platform::HttpStreamHandlers handlers;
  handlers.on_response = [&](const platform::HttpResponseHead& response) {
    status = response.status;
    // The status is kept so that, after the stream returns, a refused answer is reported by its
    // code.
    return is_success(status);
  };
  handlers.on_body = [&](std::string_view piece) {
    body.append(piece);
    // The first piece that takes the body past the chunk's size is refused. The body therefore
    // holds at most chunk.size plus one piece.
    return body.size() <= chunk.size;
  };
  load_download_controls();
  platform::HttpStreamResult got;
  // A pause ends the request; the chunk is asked for again, whole, once the downloads resume.
  do {
    if (!platform::HttpMeter::shared().wait_unpaused()) {
      error = kPausedAtCloseText;
      return false;
    }
    // A paused attempt may already have appended part of the chunk. Clearing the body lets the
    // retry, which asks for the whole range again, start from nothing.
    body.clear();
    got = platform::http_stream(request, handlers);
  } while (got.paused);
  // The status is checked before the stream's own error, so a refused answer reads as "HTTP error!
  // status: 404" rather than as a transport text.
  if (got.responded && !is_success(status)) {
    error = "HTTP error! status: " + std::to_string(status);
    return false;
  }
  if (!got.error.empty()) {
    error = (got.responded ? "Erro ao baixar chunk: " : "Erro na requisição: ") + got.error;
    return false;
  }
  return true;
}

}  // namespace

Outcome patch_file(CommandContext& ctx) {
  const fs::path path = ctx.args.path(0);
  const std::uint64_t size = ctx.args.u64(1);
  const std::string& expected = ctx.args.str(2);
  std::vector<ChunkOrder> chunks;
  std::string error;
  if (!read_chunks(ctx.args.any(3), chunks, error)) return Outcome::error(error);
  const platform::HttpHeaders headers = header_set(ctx.args.any(4));
  const fs::path part = patch_part_path(path);

  // A digest is pushed before it is compared, so a mismatching chunk's digest is the last entry.
  // Zero-size chunks add no entry.
  json received = json::array();
  json final_hash = nullptr;
  // Failures are returned as values too: the answer object carries the text in "error". The part
  // is removed on any failure, and finalHash stays null unless the patched copy was hashed.
  const auto answer = [&](const std::string& failure) {
    if (!failure.empty()) {
      std::string ignored;
      platform::remove_file(part, ignored);
    }
    json out = json::object();
    out["chunks"] = received;
    out["finalHash"] = final_hash;
    out["error"] = failure.empty() ? json(nullptr) : json(failure);
    return Outcome::value(out);
  };

  if (!copy_prefix(path, part, size, error)) return answer(error);
  File file = File::open(part, File::Mode::Update, error);
  if (!file.is_open()) return answer(error);

  std::string body;
  for (const auto& chunk : chunks) {
    body.clear();
    // A size of 0 would make the inclusive range end fall one byte before its start.
    if (chunk.size == 0) continue;
    if (!fetch_chunk(chunk, headers, body, error)) return answer(error);
    const std::string digest = sha256_hex({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    received.push_back(digest);
    if (digest != chunk.hash) {
      return answer("Hash do chunk não corresponde ao esperado. Esperado: " + chunk.hash + ", Recebido: " + digest);
    }
    // Chunks are written at their absolute offsets, so their order in the list does not matter. A
    // seek past the current end lets the write lengthen the part.
    if (!file.seek(chunk.offset, error)) return answer(error);
    if (!file.write_all({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}, error)) {
      return answer(write_failure("Erro ao escrever chunk: ", part, error));
    }
  }

  std::uint64_t length = 0;
  if (!file.length(length, error)) return answer(error);
  // This catches chunks reaching past `size`, and a short source whose gap no chunk filled.
  if (length != size) {
    final_hash = nullptr;
    return answer("Tamanho do arquivo atualizado (" + std::to_string(length) + ") não corresponde ao esperado (" +
                  std::to_string(size) + ")");
  }
  // On disk before it can take the game file's place (the version recorded after the run stands for
  // files that survive a power cut); then read back through a handle of its own, as it was written
  // through a write-only one.
  const bool synced = file.sync(error);
  const std::string sync_failure = synced ? "" : write_failure("Erro ao escrever chunk: ", part, error);
  // The write handle is closed before the part is reopened for hashing and before it is renamed.
  file = File();
  if (!synced) return answer(sync_failure);
  File copy = File::open(part, File::Mode::Read, error);
  std::string digest;
  // Only the first `size` bytes are hashed, which is the part's whole length after the check
  // above.
  if (!copy.is_open() || !hash_prefix(copy, size, digest, error)) return answer(error);
  copy = File();
  final_hash = digest;
  if (digest != expected) {
    return answer("Hash do arquivo atualizado não corresponde ao esperado. Esperado: " + expected + ", Recebido: " + digest);
  }
  // The only step that changes the game file. If it fails, answer removes the part and the file is
  // left untouched.
  if (!platform::rename_entry(part, path, error)) return answer(error);
  return answer("");
}

}  // namespace updater::commands
