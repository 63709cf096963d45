#include "commands/manifest_held.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "commands/digest.h"
#include "commands/file_steps.h"

namespace updater::commands {

namespace {

// Largest size accepted for one file (1 TiB): anything above is a broken manifest, not a game file.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 40;
// Manifests kept at once: the home screen's and its verification dialog's may differ across a publish.
constexpr std::size_t kHeldManifests = 2;
// Most entries one manifest_files answer carries.
constexpr std::uint64_t kMostFilesPerPage = 10000;

std::optional<std::uint64_t> as_size(const json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    return v <= kMaxFileSize ? std::optional(v) : std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    return v >= 0 && static_cast<std::uint64_t>(v) <= kMaxFileSize ? std::optional(static_cast<std::uint64_t>(v)) : std::nullopt;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (v >= 0 && v <= static_cast<double>(kMaxFileSize) && std::floor(v) == v) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

bool is_hash(const json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_filled_string(const json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty();
}

// U+0000 to U+001F and U+007F to U+009F, as UTF-8.
bool has_control(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

// How a value is named in a reason: as JSON text, so control characters show as escapes.
std::string named(const json* value) {
  return value ? value->dump(-1, ' ', false, json::error_handler_t::replace) : "undefined";
}

const json* member(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const json kNull = nullptr;
const json& member_or_null(const json& object, const char* name) {
  const json* value = member(object, name);
  return value ? *value : kNull;
}

// The chunks cut the file from offset 0 to its end, back to back, none empty; reads them into `out`.
std::string chunks_problem(const json& chunks, std::uint64_t size, const std::string& path, std::vector<HeldChunk>& out) {
  if (chunks.empty()) return "";
  const std::string mismatch = "lista de chunks não corresponde ao tamanho em " + path;
  std::uint64_t end = 0;
  out.reserve(chunks.size());
  for (const json& chunk : chunks) {
    if (!chunk.is_object()) return mismatch;
    const auto offset = as_size(member_or_null(chunk, "offset"));
    const auto chunk_size = as_size(member_or_null(chunk, "size"));
    if (!offset || *offset != end || !chunk_size || *chunk_size == 0) return mismatch;
    const json& hash = member_or_null(chunk, "hash");
    if (!is_hash(hash)) return "hash de chunk inválido em " + path;
    const json& url = member_or_null(chunk, "url");
    if (!is_filled_string(url)) return "endereço de chunk ausente em " + path;
    out.push_back({*offset, *chunk_size, hash.get<std::string>(), url.get<std::string>()});
    end += *chunk_size;
  }
  return end == size ? "" : mismatch;
}

// Why entry `index` (from 0) cannot be used, or "" after reading it into `out`.
std::string entry_problem(const json& entry, std::size_t index, HeldFile& out) {
  if (!entry.is_object()) return "entrada " + std::to_string(index + 1) + " não é um objeto";
  const json& path_value = member_or_null(entry, "path");
  if (!path_value.is_string()) return "entrada " + std::to_string(index + 1) + " sem caminho";
  const auto& path = path_value.get_ref<const std::string&>();
  if (has_control(path)) return "caractere de controle no caminho " + named(&path_value);
  const auto size = as_size(member_or_null(entry, "size"));
  if (!size) return "tamanho inválido (" + named(member(entry, "size")) + ") em " + path;
  const json& hash = member_or_null(entry, "hash");
  if (!is_hash(hash)) return "hash inválido em " + path;
  const json& url = member_or_null(entry, "downloadUrl");
  if (!is_filled_string(url)) return "endereço de download ausente em " + path;
  const json& chunks = member_or_null(entry, "chunks");
  if (!chunks.is_array()) return "lista de chunks ausente em " + path;
  out.path = path;
  out.hash = hash.get<std::string>();
  out.size = *size;
  out.download_url = url.get<std::string>();
  const json* fine_index = member(entry, "index");
  out.index = fine_index ? *fine_index : json(nullptr);
  return chunks_problem(chunks, *size, path, out.chunks);
}

// Reads the manifest as the parser meets it: each entry of the top-level `files` array is checked and
// kept in compact form, then dropped from the document, so no document of the whole manifest (several
// times the size of its text) is ever built.
class Reader {
 public:
  explicit Reader(HeldManifest& out) : out_(out) {}

  // Why the first bad entry of the `files` read last cannot be used; "" when all are sound.
  const std::string& first_problem() const { return entry_problem_; }

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    if (depth == 1 && event == E::key) {
      at_files_ = parsed.is_string() && parsed.get_ref<const std::string&>() == "files";
      return true;
    }
    if (depth == 1 && event == E::array_start && at_files_) {
      // A later `files` member replaces an earlier one, as the page's reader takes it.
      in_files_ = true;
      out_.files.clear();
      out_.ignored.clear();
      entries_ = 0;
      entry_problem_.clear();
      return true;
    }
    if (depth == 1 && event == E::array_end && in_files_) {
      in_files_ = false;
      out_.received = entries_;
      return true;
    }
    if (depth == 2 && in_files_ && (event == E::object_end || event == E::array_end || event == E::value)) {
      take_entry(parsed);
      return false;
    }
    return true;
  }

 private:
  void take_entry(const json& entry) {
    const std::size_t index = entries_++;
    // One bad entry makes the whole manifest unusable: the rest are only counted.
    if (!entry_problem_.empty()) return;
    HeldFile file;
    entry_problem_ = entry_problem(entry, index, file);
    if (!entry_problem_.empty()) return;
    const std::string reason = unsafe_path_reason(file.path);
    if (!reason.empty()) {
      out_.ignored.emplace_back(reason, file.path);
      return;
    }
    out_.files.push_back(std::move(file));
  }

  HeldManifest& out_;
  std::string entry_problem_;
  bool at_files_ = false;
  bool in_files_ = false;
  std::size_t entries_ = 0;
};

std::mutex held_mutex;
std::vector<std::shared_ptr<const HeldManifest>> held;

// The manifest held under `id`, as it is held (its entries possibly not read yet).
std::shared_ptr<const HeldManifest> find_held(const std::string& id) {
  std::lock_guard lock(held_mutex);
  for (const auto& m : held) {
    if (m->id == id) return m;
  }
  return nullptr;
}

json file_json(const HeldFile& file) {
  json chunks = json::array();
  for (const auto& c : file.chunks) {
    json chunk = json::object();
    chunk["offset"] = c.offset;
    chunk["size"] = c.size;
    chunk["hash"] = c.hash;
    chunk["url"] = c.url;
    chunks.push_back(std::move(chunk));
  }
  json out = json::object();
  out["path"] = file.path;
  out["hash"] = file.hash;
  out["size"] = file.size;
  out["downloadUrl"] = file.download_url;
  out["chunks"] = std::move(chunks);
  if (!file.index.is_null()) out["index"] = file.index;
  return out;
}

std::string quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The top-level `version` string of a JSON object, read as the parser meets it (no document is built):
// nullopt when the text is not a JSON object or its last `version` member is not a string.
class TopLevelVersion : public nlohmann::json_sax<json> {
 public:
  std::optional<std::string> result() const { return valid_ && object_ ? found_ : std::nullopt; }
  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t) override { return other(); }
  bool number_unsigned(number_unsigned_t) override { return other(); }
  bool number_float(number_float_t, const string_t&) override { return other(); }
  bool string(string_t& text) override {
    if (at_version()) found_ = text;
    return true;
  }
  bool binary(binary_t&) override { return other(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    return open();
  }
  bool key(string_t& name) override {
    is_version_ = depth_ == 1 && name == "version";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    valid_ = false;
    return false;
  }

 private:
  bool at_version() const { return depth_ == 1 && is_version_; }
  bool other() {
    if (at_version()) found_.reset();
    return true;
  }
  bool open() {
    other();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool is_version_ = false;
  bool object_ = false;
  bool valid_ = true;
  std::optional<std::string> found_;
};

}  // namespace

std::string unsafe_path_reason(const std::string& path) {
  if (path.empty()) return "caminho vazio";
  if (path.find('\0') != std::string::npos) return "caractere nulo no caminho";
  if (path.front() == '/' || path.front() == '\\') return "caminho absoluto";
  const char drive = path[0];
  if (path.size() >= 2 && path[1] == ':' && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))) {
    return "letra de unidade no caminho";
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of("/\\", start);
    if (std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start) == "..") {
      return "componente \"..\" no caminho";
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

namespace {

std::shared_ptr<HeldManifest> read_entries(const std::string& body) {
  auto out = std::make_shared<HeldManifest>();
  Reader reader(*out);
  json top;
  try {
    top = json::parse(body, std::ref(reader), true);
  } catch (const json::exception& e) {
    out->unreadable = e.what();
    out->files.clear();
    return out;
  }
  if (top.is_object()) out->version = member_or_null(top, "version");
  const json* files = top.is_object() ? member(top, "files") : nullptr;
  if (!files || !files->is_array()) {
    out->unreadable = "Manifesto inválido: lista de arquivos ausente";
    out->files.clear();
    return out;
  }
  const bool version_ok = out->version.is_string() && !out->version.get_ref<const std::string&>().empty() &&
                          !has_control(out->version.get_ref<const std::string&>());
  out->problem = version_ok ? reader.first_problem() : "versão ausente ou inválida";
  if (!out->problem.empty()) out->files.clear();
  out->files.shrink_to_fit();
  out->file_count = out->files.size();
  return out;
}

}  // namespace

std::shared_ptr<const HeldManifest> read_held_manifest(const std::string& body) {
  std::string id = sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  // A revalidated manifest is the one read last time: it need not be read again.
  if (auto same = find_held(id)) return same;
  auto out = read_entries(body);
  out->id = std::move(id);
  return out;
}

json manifest_summary(const HeldManifest& manifest) {
  json out = json::object();
  out["id"] = manifest.id;
  out["unreadable"] = manifest.unreadable.empty() ? json(nullptr) : json(manifest.unreadable);
  out["version"] = manifest.version;
  out["received"] = manifest.received;
  out["problem"] = manifest.problem.empty() ? json(nullptr) : json(manifest.problem);
  json ignored = json::array();
  for (const auto& [reason, path] : manifest.ignored) ignored.push_back(json::array({reason, path}));
  out["ignored"] = std::move(ignored);
  out["files"] = manifest.file_count;
  return out;
}

std::shared_ptr<const HeldManifest> held_from_summary(const json& summary, std::string body) {
  if (!summary.is_object()) return nullptr;
  const auto text = [&](const char* name) -> std::optional<std::string> {
    const json& v = member_or_null(summary, name);
    if (v.is_null()) return std::string();
    return v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
  };
  const auto count = [&](const char* name) { return as_size(member_or_null(summary, name)); };
  const auto id = text("id");
  const auto unreadable = text("unreadable");
  const auto problem = text("problem");
  const auto received = count("received");
  const auto files = count("files");
  const json& ignored = member_or_null(summary, "ignored");
  if (!id || !unreadable || !problem || !received || !files || !ignored.is_array()) return nullptr;
  if (*id != sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()))) return nullptr;
  if (auto same = find_held(*id)) return same;
  auto out = std::make_shared<HeldManifest>();
  out->id = *id;
  out->unreadable = *unreadable;
  out->version = member_or_null(summary, "version");
  out->received = *received;
  out->problem = *problem;
  for (const json& pair : ignored) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return nullptr;
    out->ignored.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  out->file_count = *files;
  // Its entries are read when a page first asks for them (a manifest with a problem has none to read).
  if (out->problem.empty() && out->unreadable.empty() && out->file_count > 0) out->body = std::make_shared<const std::string>(std::move(body));
  return out;
}

std::optional<std::string> top_level_version(const std::string& text) {
  TopLevelVersion reader;
  json::sax_parse(text, &reader);
  return reader.result();
}

void hold_manifest(std::shared_ptr<const HeldManifest> manifest) {
  std::lock_guard lock(held_mutex);
  std::erase_if(held, [&](const auto& m) { return m->id == manifest->id; });
  held.insert(held.begin(), std::move(manifest));
  if (held.size() > kHeldManifests) held.resize(kHeldManifests);
}

std::shared_ptr<const HeldManifest> held_manifest(const std::string& id) {
  auto found = find_held(id);
  if (!found || !found->body) return found;
  // Held from its summary: its entries are read now, once (a second asker waits for that read), and the
  // manifest read takes its place.
  static std::mutex reading;
  std::lock_guard one_read(reading);
  found = find_held(id);
  if (!found || !found->body) return found;
  auto read = read_entries(*found->body);
  read->id = found->id;
  std::lock_guard lock(held_mutex);
  for (auto& m : held) {
    if (m->id == id) m = read;
  }
  return read;
}

std::string version_record_text(const HeldManifest& manifest) {
  if (manifest.files.empty() || !manifest.version.is_string()) return "";
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  entries.reserve(manifest.files.size());
  std::unordered_map<std::string_view, std::size_t> place;
  place.reserve(manifest.files.size());
  for (const auto& file : manifest.files) {
    const auto [it, fresh] = place.emplace(file.path, entries.size());
    if (fresh) {
      entries.emplace_back(file.path, file.hash);
    } else {
      entries[it->second].second = file.hash;
    }
  }
  std::string text = "{\n  \"version\": " + quoted(manifest.version.get<std::string>()) + ",\n  \"files\": {";
  text.reserve(text.size() + entries.size() * (manifest.files.front().path.size() + 80));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += i == 0 ? "\n    " : ",\n    ";
    text += quoted(std::string(entries[i].first));
    text += ": \"";
    text += entries[i].second;  // 64 hexadecimal digits: nothing to escape
    text += '"';
  }
  text += "\n  }\n}";
  return text;
}

Outcome manifest_files(CommandContext& ctx) {
  const auto manifest = held_manifest(ctx.args.str(0));
  if (!manifest) return Outcome::error("Manifesto não está mais disponível no host");
  const std::uint64_t start = std::min<std::uint64_t>(ctx.args.u64(1), manifest->files.size());
  const std::uint64_t count = std::min({ctx.args.u64(2), kMostFilesPerPage, manifest->files.size() - start});
  json files = json::array();
  for (std::uint64_t i = start; i < start + count; ++i) files.push_back(file_json(manifest->files[i]));
  return Outcome::value(files);
}

Outcome save_version_record(CommandContext& ctx) {
  const auto manifest = held_manifest(ctx.args.str(1));
  if (!manifest) return Outcome::error("Manifesto não está mais disponível no host");
  const std::string text = version_record_text(*manifest);
  if (text.empty()) return Outcome::null();
  const auto path = ctx.args.path(0);
  std::string error;
  // Replaced, never rewritten in place: a reader, or the next start after a crash, finds the old record
  // or the new one, not a cut one.
  if (!ensure_parent(path, error) || !platform::replace_file(path, text, error)) return Outcome::error(error);
  return Outcome::null();
}

Outcome read_recorded_version(CommandContext& ctx) {
  std::string text;
  std::string error;
  if (!read_utf8_file(ctx.args.path(0), text, error)) return Outcome::error(error);
  const auto version = top_level_version(text);
  if (!version) return Outcome::error("Registro de versão sem versão");
  return Outcome::value(*version);
}

}  // namespace updater::commands
