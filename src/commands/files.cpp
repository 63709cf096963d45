#include "commands/files.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "commands/digest.h"
#include "commands/file_steps.h"
#include "core/host_log.h"
#include "platform/file.h"

namespace updater::commands {

namespace fs = std::filesystem;
using platform::File;

namespace {

// The failing step's prefix in front of the system error text.
Outcome fail(const char* prefix, const std::string& text) {
  return Outcome::error(prefix + text);
}

// A file this call created is removed again when a later step fails, so a failed call leaves no empty
// or half-made file behind; a file that was there before keeps whatever the failure left.
class CreatedFileGuard {
 public:
  explicit CreatedFileGuard(const fs::path& path) : path_(path), existed_(platform::entry_exists(path)) {}
  Outcome fail(const char* prefix, const std::string& text) {
    if (!existed_) {
      std::string ignored;
      platform::remove_file(path_, ignored);
    }
    return Outcome::error(prefix + text);
  }

 private:
  const fs::path& path_;
  bool existed_;
};

// Logged on the way out, as every failure of a chunk read is.
Outcome logged_error(std::string text) {
  write_log(text);
  return Outcome::error(std::move(text));
}

}  // namespace

Outcome read_file(CommandContext& ctx) {
  std::vector<std::uint8_t> data;
  std::string error;
  if (!platform::read_whole(ctx.args.path(0), data, error)) return Outcome::error(error);
  return Outcome::bytes(data);
}

Outcome read_file_chunk(CommandContext& ctx) {
  const std::string& path = ctx.args.str(0);
  const std::uint64_t offset = ctx.args.u64(1);
  const std::uint64_t size = ctx.args.u64(2);
  write_log("Reading chunk from " + path + ": offset=" + std::to_string(offset) + ", size=" + std::to_string(size));

  ChunkSource src = open_chunk_source(path);
  if (!src.error.empty()) return logged_error(std::move(src.error));
  std::uint64_t count = 0;
  std::string error;
  if (!chunk_count(offset, size, src.length, count, error)) return logged_error(std::move(error));
  if (!src.file.seek(offset, error)) return logged_error(chunk_seek_error(offset, error));
  // Left uninitialised: either every byte is read or the call fails, and the chunk is on the path the
  // UI calls most.
  const auto n = static_cast<std::size_t>(count);
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[n]);
  if (!src.file.read_exact({buffer.get(), n}, error)) return logged_error(chunk_read_error(error, offset, count, src.length));
  write_log("Successfully read " + std::to_string(count) + " bytes at offset " + std::to_string(offset));
  return Outcome::bytes({buffer.get(), n});
}

Outcome save_file(CommandContext& ctx) {
  const fs::path path = ctx.args.path(0);
  std::string error;
  if (!ensure_parent(path, error)) return Outcome::error(error);
  // Whole files (the version record) are replaced, never rewritten in place: a reader, or the next
  // start after a crash, finds the old content or the new one, not a cut one.
  const auto& data = ctx.args.bytes(1);
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (!platform::replace_file(path, bytes, error)) return Outcome::error(error);
  return Outcome::null();
}

Outcome save_binary_file(CommandContext& ctx) {
  const fs::path path = ctx.args.path(0);
  const auto& data = ctx.args.bytes(1);
  const bool append = ctx.args.boolean(2);
  write_log("Salvando " + std::to_string(data.size()) + " bytes em " + ctx.args.str(0));
  std::string error;
  if (!ensure_parent(path, error)) return Outcome::error(error);
  File f = File::open(path, append ? File::Mode::Append : File::Mode::Truncate, error);
  if (!f.is_open()) return fail("Erro ao abrir arquivo: ", error);
  if (!f.write_all(data, error)) return fail("Erro ao escrever dados: ", error);
  return Outcome::null();
}

Outcome write_file_chunk(CommandContext& ctx) {
  const fs::path path = ctx.args.path(0);
  const std::uint64_t offset = ctx.args.u64(1);
  std::string error;
  CreatedFileGuard created(path);
  File f = File::open(path, File::Mode::Update, error);
  if (!f.is_open()) return fail("Erro ao abrir arquivo: ", error);
  if (!f.seek(offset, error)) return created.fail("Erro ao posicionar no arquivo: ", error);
  if (!f.write_all(ctx.args.bytes(2), error)) return created.fail("Erro ao escrever chunk: ", error);
  return Outcome::null();
}

Outcome create_empty_file(CommandContext& ctx) {
  const fs::path path = ctx.args.path(0);
  std::string error;
  if (!ensure_parent(path, error)) return fail("Erro ao criar diretório: ", error);
  CreatedFileGuard created(path);
  File f = File::open(path, File::Mode::Update, error);
  if (!f.is_open()) return fail("Erro ao criar arquivo: ", error);
  if (!f.set_length(ctx.args.u64(1), error)) return created.fail("Erro ao definir tamanho do arquivo: ", error);
  return Outcome::null();
}

// The copy lands in a neighbour file that replaces `to` only once it is whole: a failed copy (a
// missing source, a full disk) leaves the destination as it was.
Outcome copy_file(CommandContext& ctx) {
  const fs::path from = ctx.args.path(0);
  const fs::path to = ctx.args.path(1);
  std::string error;
  const fs::path parent = to.parent_path();
  if (!parent.empty() && !platform::create_dir_all(parent, error)) return fail("Erro ao criar diretório: ", error);
  if (!platform::copy_file_replacing(from, to, error)) return fail("Erro ao copiar arquivo: ", error);
  return Outcome::null();
}

Outcome rename_file(CommandContext& ctx) {
  // The window has no console, so what would go to standard output goes to the host log.
  const std::string& from_text = ctx.args.str(0);
  const fs::path from = ctx.args.path(0);
  const fs::path to = ctx.args.path(1);
  write_log("Movendo arquivo de " + from_text + " para " + ctx.args.str(1));
  std::string error;
  if (!ensure_parent(to, error)) return fail("Erro ao criar diretório: ", error);
  if (!platform::entry_exists(from)) return Outcome::error("Arquivo de origem não existe: " + from_text);
  // The rename replaces an existing destination in one step, so there is never a moment (or a failure)
  // that leaves neither file at `to`. The line keeps its wording for those who read the log.
  if (platform::entry_exists(to)) write_log("Arquivo destino já existe, removendo...");
  if (!platform::rename_entry(from, to, error)) {
    write_log("Erro ao mover arquivo: " + error);
    return Outcome::error(error);
  }
  write_log("Arquivo movido com sucesso");
  return Outcome::null();
}

Outcome remove_file(CommandContext& ctx) {
  std::string error;
  if (!platform::remove_file(ctx.args.path(0), error)) return fail("Erro ao remover arquivo: ", error);
  return Outcome::null();
}

Outcome create_dir(CommandContext& ctx) {
  std::string error;
  if (!platform::create_dir_all(ctx.args.path(0), error)) return Outcome::error(error);
  return Outcome::null();
}

Outcome check_file_exists(CommandContext& ctx) {
  return Outcome::value(platform::entry_exists(ctx.args.path(0)));
}

// check_file_exists for many paths in one call, answers in the same order.
Outcome check_files_exist(CommandContext& ctx) {
  json out = json::array();
  for (const auto& path : ctx.args.strings(0)) out.push_back(platform::entry_exists(platform::path_from_utf8(path)));
  return Outcome::value(out);
}

Outcome get_file_size(CommandContext& ctx) {
  platform::EntryInfo info;
  std::string error;
  if (!platform::stat_entry(ctx.args.path(0), info, error)) return Outcome::error(error);
  return Outcome::value(info.size);
}

Outcome get_file_info(CommandContext& ctx) {
  platform::EntryInfo info;
  std::string error;
  if (!platform::stat_entry(ctx.args.path(0), info, error)) return fail("Erro ao ler arquivo: ", error);
  if (info.modified_seconds < 0) return Outcome::error("Erro ao converter data: second time provided was later than self");
  const std::uint64_t ms =
      static_cast<std::uint64_t>(info.modified_seconds) * 1000 + info.modified_nanoseconds / 1'000'000;
  json out = json::object();
  out["size"] = info.size;
  out["modified"] = ms;
  return Outcome::value(out);
}

Outcome check_file_hash(CommandContext& ctx) {
  const fs::path path = ctx.args.path(0);
  if (!platform::entry_exists(path)) return Outcome::value(false);
  // Streamed through a bounded buffer: the digest is that of the whole content all the same.
  std::string hex, error;
  if (!sha256_file_hex(path, hex, error)) return Outcome::error(error);
  return Outcome::value(hex == ctx.args.str(1));
}

}  // namespace updater::commands
