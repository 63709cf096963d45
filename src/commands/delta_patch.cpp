/*
 * patch_file_delta rebuilds a game file from a source file on disk plus byte ranges of `url`.
 * read_order checks that the manifest chunks lie back to back over the file. An optional index,
 * read through IndexReader, supplies the cut rule used to find chunks in the source. For chunks
 * not found there, it also supplies the fine entries. plan_patch weighs the local bytes against
 * the network bytes, and write_patched writes the part, pulling ranges through fetch_range. The
 * part replaces the file only when write_patched succeeds; the answer always reports the bytes
 * used and the requests made.
 */
#include "commands/delta_patch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "commands/digest.h"
#include "commands/download_controls.h"
#include "commands/file_steps.h"
#include "commands/game_file_steps.h"
#include "commands/http_steps.h"
#include "core/config.h"
#include "core/host_log.h"
#include "patch/applying/patch_plan.h"
#include "patch/applying/patch_writer.h"
#include "patch/applying/range_prefetch.h"
#include "patch/format/chunk_index.h"
#include "patch/matching/local_chunks.h"
#include "platform/file.h"
#include "platform/http_meter.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace {

namespace fs = std::filesystem;
using platform::File;

// Progress events are sent once at least 1048576 more network bytes have arrived, plus a final
// one.
constexpr std::uint64_t kProgressStep = 1048576;
// A range whose connection drops is asked again from where it stopped, as a dropped download goes on
// from its part, this many times before the patch gives up: one dropped line need not cost the file.
constexpr int kRangeResumes = 3;
// An index this small is fetched whole in one request, and checked against its SHA-256.
constexpr std::uint64_t kWholeIndexBytes = 65536;
// Index parts this close together are asked for in one range: the bytes between cost less than a
// request of their own.
constexpr std::uint64_t kIndexGap = 4096;

// The `index` argument: where the chunk index is served, how many bytes it has, and its SHA-256 as
// hex.
struct IndexRef {
  std::string url;
  std::uint64_t size = 0;
  std::string hash;
};

// The nine arguments in their table order: path, source, size, hash, chunks, index, url, headers,
// onProgress.
struct DeltaOrder {
  fs::path path;
  fs::path source;
  std::uint64_t size = 0;
  std::string hash;
  std::vector<patch::RemoteChunk> chunks;
  std::optional<IndexRef> index;
  std::string url;
  platform::HttpHeaders headers;
  bool on_progress = false;
};

// Chunks must start at 0, follow each other without gaps, have a nonzero size, and add up to
// `size`. With a size of 150, [[0,100,h],[100,50,h]] passes, while a second chunk at offset 90
// fails. Elements after the third are ignored. A size of 0 accepts an empty list.
bool read_order(CommandContext& ctx, DeltaOrder& order, std::string& error) {
  const std::string prefix = "invalid args `chunks` for command `patch_file_delta`: ";
  order.path = ctx.args.path(0);
  order.source = ctx.args.path(1);
  order.size = ctx.args.u64(2);
  order.hash = ctx.args.str(3);
  const json& chunks = ctx.args.any(4);
  if (!chunks.is_array()) {
    error = prefix + "invalid type: " + describe_found(chunks) + ", expected a sequence";
    return false;
  }
  // The offset the next chunk must start at: the sum of the sizes so far.
  std::uint64_t at = 0;
  for (const auto& c : chunks) {
    if (!c.is_array() || c.size() < 3 || !c[0].is_number_unsigned() || !c[1].is_number_unsigned() || !c[2].is_string() ||
        c[0].get<std::uint64_t>() != at || c[1].get<std::uint64_t>() == 0) {
      error = prefix + "invalid value: " + describe_found(c) + ", expected [offset, size, hash] back to back";
      return false;
    }
    order.chunks.push_back({at, c[1].get<std::uint64_t>(), c[2].get<std::string>()});
    at += c[1].get<std::uint64_t>();
  }
  if (at != order.size) {
    error = prefix + "the chunks do not cover the file";
    return false;
  }
  const json& index = ctx.args.any(5);
  // The index is either null or an object holding a string url, an unsigned size and a string
  // hash. Anything else is refused with the same text.
  if (index.is_object()) {
    const bool shaped = index.contains("url") && index["url"].is_string() && index.contains("size") &&
                        index["size"].is_number_unsigned() && index.contains("hash") && index["hash"].is_string();
    if (!shaped) {
      error = "invalid args `index` for command `patch_file_delta`: expected {url, size, hash} or null";
      return false;
    }
    order.index = IndexRef{index["url"].get<std::string>(), index["size"].get<std::uint64_t>(), index["hash"].get<std::string>()};
  } else if (!index.is_null()) {
    error = "invalid args `index` for command `patch_file_delta`: expected {url, size, hash} or null";
    return false;
  }
  order.url = ctx.args.str(6);
  order.headers = header_set(ctx.args.any(7));
  order.on_progress = ctx.args.boolean(8);
  return true;
}

// "bytes {from}-{to}/..." in a 206 answer: the server sent exactly the range asked for.
bool answers_range(const platform::HttpResponseHead& response, std::uint64_t from, std::uint64_t to) {
  // rfind at position 0 is a prefix test. Asking for bytes 100 to 199 requires the answer to start
  // with "bytes 100-199/". A 200 answer carrying the whole file fails the status test.
  if (response.status != 206) return false;
  const auto range = header_value(response.headers, "content-range");
  return range && range->rfind("bytes " + std::to_string(from) + "-" + std::to_string(to) + "/", 0) == 0;
}

// Bytes [offset, offset + length) of `url` into `sink`, through the downloads' shared rate and pause: a
// pause ends the request, and once resumed the rest of the range is asked for. Several may run at once.
bool fetch_range(const std::string& url, const platform::HttpHeaders& headers, std::uint64_t offset, std::uint64_t length,
                 const patch::RangeSink& sink, std::atomic<std::uint64_t>& counted, std::string& error) {
  if (!config::url_in_http_scope(url)) {
    error = "Endereço fora do escopo HTTP: " + url;
    return false;
  }
  load_download_controls();
  std::uint64_t received = 0;
  int resumes = 0;
  // `received` counts bytes across attempts, so each request asks only for the rest. With a length
  // of 1000, if 600 bytes arrive and the line drops, the next request asks for offset+600 through
  // offset+999.
  while (received < length) {
    if (!platform::HttpMeter::shared().wait_unpaused()) {
      error = kPausedAtCloseText;
      return false;
    }
    const std::uint64_t from = offset + received;
    const std::uint64_t to = offset + length - 1;
    platform::HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.redirect_allowed = [](const std::string& u) { return config::url_in_http_scope(u); };
    request.headers.emplace_back("Range", "bytes=" + std::to_string(from) + "-" + std::to_string(to));
    request.metered = true;
    std::string failure;
    platform::HttpStreamHandlers handlers;
    handlers.on_response = [&](const platform::HttpResponseHead& response) {
      if (!is_success(response.status)) {
        failure = "HTTP error! status: " + std::to_string(response.status);
        return false;
      }
      if (!answers_range(response, from, to)) {
        failure = "o servidor não respondeu o intervalo pedido (bytes=" + std::to_string(from) + "-" + std::to_string(to) + ")";
        return false;
      }
      return true;
    };
    handlers.on_body = [&](std::string_view piece) {
      // Bytes beyond the range asked for fail the fetch rather than reaching the sink.
      if (received + piece.size() > length) {
        failure = "o servidor enviou mais bytes que o intervalo pedido";
        return false;
      }
      received += piece.size();
      // `counted` is shared by fetches running at once. It is raised before the sink is called, so
      // a piece the sink refuses is still included.
      counted += piece.size();
      if (!sink({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()})) {
        failure = "interrompido";
        return false;
      }
      return true;
    };
    const auto got = platform::http_stream(request, handlers);
    // A failure set by a handler (status, range, overflow or sink) ends the fetch at once and is
    // never retried.
    if (!failure.empty()) {
      error = failure;
      return false;
    }
    // A pause does not use up a resume; the loop goes back to wait for the downloads to resume.
    if (got.paused) continue;
    // Only errors after a response are retried, up to three times over the whole range: resumes
    // goes 0, 1, 2, and the fourth such error fails. An error before any response fails at once.
    if (!got.error.empty() && got.responded && resumes++ < kRangeResumes) continue;
    if (!got.error.empty()) {
      error = (got.responded ? "Erro ao baixar chunk: " : "Erro na requisição: ") + got.error;
      return false;
    }
    // A stream that ends without an error but short of the range is a failure, not a retry.
    if (received < length) {
      error = "resposta do intervalo terminou antes do fim (" + std::to_string(received) + " de " + std::to_string(length) + " bytes)";
      return false;
    }
  }
  return true;
}

// The index's bytes held so far: its header, and the parts of the chunks looked up.
class IndexReader {
 public:
  // Keeps references to `ref` and `headers`, so both must outlive the reader. In patch_file_delta,
  // `order` is declared before `reader` and holds both.
  IndexReader(const IndexRef& ref, const platform::HttpHeaders& headers) : ref_(ref), headers_(headers) {}

  // The bytes fetch_range has counted for the index, including those of parts fetched at the same
  // time.
  std::uint64_t fetched() const { return fetched_; }

  // The header, checked against the manifest; an index small enough is fetched whole and its SHA-256
  // checked first.
  bool header(std::uint64_t file_size, std::size_t coarse_count, patch::IndexHeader& out, std::string& error) {
    // The header's length grows with the number of manifest chunks.
    const std::uint64_t head = patch::index_header_bytes(coarse_count);
    // No fine chunk is shorter than 64 bytes but the file's last: a larger index is not this file's.
    if (ref_.size < head || ref_.size > head + (file_size / 64 + 1) * patch::kIndexEntryBytes) {
      error = "tamanho do índice não corresponde ao arquivo";
      return false;
    }
    // A small index, or one no more than twice its header, costs little more than the header
    // alone. It is fetched and verified whole, so later parts come from memory.
    if (ref_.size <= kWholeIndexBytes || ref_.size <= 2 * head) {
      if (!fetch_whole(error)) return false;
    } else if (!fetch_more(head, error)) {
      return false;
    }
    // bytes_ starts at offset 0 of the index, whether it holds just the header or the whole index.
    return patch::parse_header(bytes_, file_size, coarse_count, ref_.size, out, error);
  }

  // The fine chunks of the given manifest chunks. When they make up much of the index, the rest of it is
  // fetched in one request and the whole checked against its SHA-256.
  bool parts(const patch::IndexHeader& header, const std::vector<patch::RemoteChunk>& chunks, const std::vector<std::size_t>& wanted,
             std::map<std::size_t, std::vector<patch::FineChunk>>& out, std::string& error) {
    // first[i] is the index of chunk i's first entry. With counts [3,0,5], first is [0,3,3,8].
    std::vector<std::uint64_t> first(header.counts.size() + 1, 0);
    for (std::size_t i = 0; i < header.counts.size(); ++i) first[i + 1] = first[i] + header.counts[i];
    std::uint64_t needed = 0;
    for (const auto i : wanted) needed += header.counts[i];
    // If the wanted entries are at least half of all entries, the rest of the index is fetched in
    // one request and verified. For example, with 100 entries and 50 wanted, 50*2 >= 100 holds.
    if (!whole_ && needed * patch::kIndexEntryBytes * 2 >= header.entries * patch::kIndexEntryBytes) {
      if (!fetch_more(ref_.size - bytes_.size(), error) || !check_whole(error)) return false;
    }
    // Entries start right after the header, so chunk i's part begins at base + first[i] entries.
    const std::uint64_t base = header.header_bytes();
    if (!whole_) {
      // The parts asked for, neighbours and near ones in one request, a few requests at once.
      std::vector<patch::ByteRange> ranges;
      for (const auto i : wanted) {
        const std::uint64_t from = base + first[i] * patch::kIndexEntryBytes;
        const std::uint64_t len = header.counts[i] * patch::kIndexEntryBytes;
        if (len == 0) continue;
        // Gaps of up to kIndexGap are bridged. A range covering [1000, 1200) followed by a part at
        // 4500 gives 1200 + 4096 >= 4500, so the range grows to end where that part ends.
        if (!ranges.empty() && ranges.back().offset + ranges.back().length + kIndexGap >= from) {
          ranges.back().length = from + len - ranges.back().offset;
        } else {
          ranges.push_back({from, len});
        }
      }
      // Each merged range is fetched through fetch_range against the index address and counted in
      // fetched_.
      patch::RangePrefetch prefetch(ranges, [this](std::uint64_t from, std::uint64_t len, const patch::RangeSink& sink, std::string& why) {
        return fetch_range(ref_.url, headers_, from, len, sink, fetched_, why);
      });
      // Ranges are taken in order, and each is stored with its starting offset so held can find
      // parts inside it.
      for (std::size_t r = 0; r < ranges.size(); ++r) {
        std::vector<std::uint8_t> got;
        got.reserve(static_cast<std::size_t>(ranges[r].length));
        if (!prefetch.take(r, [&](std::span<const std::uint8_t> piece) {
              got.insert(got.end(), piece.begin(), piece.end());
              return true;
            }, error)) {
          error = "Erro ao baixar índice: " + error;
          return false;
        }
        runs_.push_back({ranges[r].offset, std::move(got)});
      }
    }
    for (const auto i : wanted) {
      const std::uint64_t from = base + first[i] * patch::kIndexEntryBytes;
      const std::uint64_t len = header.counts[i] * patch::kIndexEntryBytes;
      std::span<const std::uint8_t> part;
      // A part not found in the held bytes is left out of `out` rather than failing.
      if (!held(from, len, part)) continue;
      std::vector<patch::FineChunk> fine;
      // The count and the manifest chunk's size are passed so the entries can be checked against
      // that chunk.
      if (!patch::parse_part(part, header.counts[i], chunks[i].size, fine, error)) {
        error = "índice inválido no chunk " + std::to_string(i) + ": " + error;
        return false;
      }
      out.emplace(i, std::move(fine));
    }
    return true;
  }

 private:
  // The bytes [from, from + len) when they were fetched.
  bool held(std::uint64_t from, std::uint64_t len, std::span<const std::uint8_t>& out) const {
    // bytes_ is a prefix of the index from offset 0, so an offset there is its position in the
    // vector.
    if (from + len <= bytes_.size()) {
      out = std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(len));
      return true;
    }
    // A part must lie inside a single run. Merging a part's range into one request makes that true
    // for each wanted part.
    for (const auto& [start, run] : runs_) {
      if (from >= start && from + len <= start + run.size()) {
        out = std::span<const std::uint8_t>(run).subspan(static_cast<std::size_t>(from - start), static_cast<std::size_t>(len));
        return true;
      }
    }
    return false;
  }

  bool fetch_whole(std::string& error) {
    // Called only from header, while bytes_ is still empty, so it fetches the whole index.
    if (!fetch_more(ref_.size, error)) return false;
    return check_whole(error);
  }

  bool check_whole(std::string& error) {
    const std::string digest = sha256_hex(bytes_);
    if (digest != ref_.hash) {
      error = "Hash do índice não corresponde ao manifesto. Esperado: " + ref_.hash + ", Recebido: " + digest;
      return false;
    }
    // Once set, parts serves every lookup from bytes_ and makes no range requests.
    whole_ = true;
    return true;
  }

  // The index's next `len` bytes, after those held.
  bool fetch_more(std::uint64_t len, std::string& error) {
    const auto sink = [&](std::span<const std::uint8_t> piece) {
      bytes_.insert(bytes_.end(), piece.begin(), piece.end());
      return true;
    };
    // Starting at bytes_.size() keeps bytes_ a contiguous prefix of the index.
    if (!fetch_range(ref_.url, headers_, bytes_.size(), len, sink, fetched_, error)) {
      error = "Erro ao baixar índice: " + error;
      return false;
    }
    return true;
  }

  const IndexRef& ref_;
  const platform::HttpHeaders& headers_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> runs_;
  // Atomic because the fetches started by parts run at the same time.
  std::atomic<std::uint64_t> fetched_{0};
  bool whole_ = false;
};

}  // namespace

// Like patch_file, it answers with a value even on failure. On failure the part is removed and the
// reason logged, and localBytes stays 0 because it is set only after a successful write.
Outcome patch_file_delta(CommandContext& ctx) {
  DeltaOrder order;
  std::string error;
  if (!read_order(ctx, order, error)) return Outcome::error(error);
  const fs::path part = patch_part_path(order.path);
  const std::string shown = platform::path_display_text(order.path);

  std::uint64_t local_bytes = 0;
  // The ranges run a few at once, each on a thread of its own.
  std::atomic<std::uint64_t> network_bytes{0};
  std::uint64_t index_bytes = 0;
  std::atomic<std::size_t> requests{0};
  const auto answer = [&](const std::string& failure) {
    if (!failure.empty()) {
      std::string ignored;
      platform::remove_file(part, ignored);
      write_log("Correção por índice de " + shown + " não aplicada: " + failure);
    }
    json out = json::object();
    out["localBytes"] = local_bytes;
    out["networkBytes"] = network_bytes.load();
    out["indexBytes"] = index_bytes;
    out["requests"] = requests.load();
    out["error"] = failure.empty() ? json(nullptr) : json(failure);
    return Outcome::value(out);
  };

  // The source is opened for its length here and closed once it has been indexed.
  File source = File::open(order.source, File::Mode::Read, error);
  std::uint64_t length = 0;
  if (!source.is_open() || !source.length(length, error)) return answer("Erro ao ler " + platform::path_display_text(order.source) + ": " + error);

  // The coarse keys, made from each manifest chunk's hash and size, are handed to the local
  // indexing.
  std::unordered_set<std::string> wanted;
  std::vector<std::uint64_t> layout;
  for (const auto& c : order.chunks) {
    wanted.insert(patch::coarse_key(c.hash, c.size));
    layout.push_back(c.size);
  }

  std::optional<IndexReader> reader;
  patch::IndexHeader header;
  // Without an index, the cut rule is the manifest's own chunk sizes. With one, it is replaced by
  // the header's coarse and fine rules.
  patch::CutRule rule;
  rule.layout = &layout;
  if (order.index) {
    reader.emplace(*order.index, order.headers);
    const bool ok = reader->header(order.size, order.chunks.size(), header, error);
    // Recorded before the check so a failed header still reports the index bytes fetched.
    index_bytes = reader->fetched();
    if (!ok) return answer(error);
    rule = {&header.coarse, nullptr, &header.fine};
  }

  patch::LocalChunks local;
  if (!patch::index_local_file(order.source, length, rule, wanted, local, error)) {
    return answer("Erro ao ler " + platform::path_display_text(order.source) + ": " + error);
  }
  source = File();
  const auto missing = patch::missing_chunks(order.chunks, local);
  std::map<std::size_t, std::vector<patch::FineChunk>> parts;
  // Fine entries are fetched only when an index exists and some chunk was not found locally.
  if (reader && !missing.empty()) {
    const bool ok = reader->parts(header, order.chunks, missing, parts, error);
    index_bytes = reader->fetched();
    if (!ok) return answer(error);
  }
  const patch::PatchPlan plan = patch::plan_patch(order.chunks, local, parts);
  // For example, a size of 1000 with 1000 network bytes planned gives up, since fetching the whole
  // file costs no more. A file of size 0 never gives up here.
  if (order.size > 0 && plan.network_bytes >= order.size) {
    return answer("baixar o arquivo completo custa menos (" + std::to_string(plan.network_bytes) + " de " +
                  std::to_string(order.size) + " bytes a baixar)");
  }

  std::mutex progress_mutex;
  std::uint64_t reported = 0;
  // Runs from several fetch threads, so the mutex guards `reported`. Unless `last` is set, an
  // event goes out only after another 1 MiB. Nothing is sent when the plan needs no network bytes.
  const auto progress = [&](bool last) {
    if (!order.on_progress || plan.network_bytes == 0) return;
    std::lock_guard lock(progress_mutex);
    const std::uint64_t now = network_bytes;
    if (!last && now - reported < kProgressStep) return;
    reported = now;
    json payload = json::object();
    payload["downloaded"] = now;
    payload["total"] = plan.network_bytes;
    // For example, 524288 of 2097152 bytes gives 25.0.
    payload["percentage"] = static_cast<double>(now) / static_cast<double>(plan.network_bytes) * 100.0;
    try {
      ctx.events.emit_progress_to(ctx.window_label, "download-progress", payload, last);
    } catch (const std::exception&) {
      // A page that cannot take the event does not stop the patch.
    }
  };
  // The file server's failures, whose texts stand as they are in the answer.
  std::mutex failures_mutex;
  std::vector<std::string> network_failures;
  // Every call counts as a request. `refused` separates the writer stopping the sink from a
  // network failure, and only network failures are recorded.
  const patch::RangeFetch fetch = [&](std::uint64_t offset, std::uint64_t len, const patch::RangeSink& sink, std::string& why) {
    ++requests;
    bool refused = false;
    const bool ok = fetch_range(order.url, order.headers, offset, len, [&](std::span<const std::uint8_t> piece) {
      refused = !sink(piece);
      // Progress is checked after each accepted piece; the 1 MiB step thins the events.
      if (!refused) progress(false);
      return !refused;
    }, network_bytes, why);
    if (!ok && !refused) {
      std::lock_guard lock(failures_mutex);
      network_failures.push_back(why);
    }
    return ok;
  };

  std::string ignored;
  if (!ensure_parent(order.path, ignored)) return answer("Erro ao criar diretório: " + ignored);
  // The write order points into `order` and `plan`, both of which outlive the call.
  const patch::WriteOrder write{order.source, part, order.size, order.hash, &order.chunks, &plan};
  if (!patch::write_patched(write, fetch, error)) {
    // The file server's failures and the checks' own texts stand as they are; the rest is the disk's.
    const bool network_failed = std::find(network_failures.begin(), network_failures.end(), error) != network_failures.end();
    const bool as_is = network_failed || error.rfind("Hash", 0) == 0 || error.rfind("chunk", 0) == 0;
    return answer(as_is ? error : write_failure("Erro ao montar arquivo: ", part, error));
  }
  // Sends the final progress event, which is not held back by the 1 MiB step.
  progress(true);
  local_bytes = plan.local_bytes;
  // The part takes the game file's place only here, after write_patched has finished with it.
  if (!platform::rename_entry(part, order.path, error)) return answer("Erro ao finalizar arquivo: " + error);
  write_log("Correção por índice de " + shown + ": " + std::to_string(local_bytes) + " bytes da instalação, " +
            std::to_string(network_bytes.load()) + " bytes da rede (" + std::to_string(index_bytes) + " bytes do índice, " +
            std::to_string(requests.load()) + " pedidos de intervalo)");
  return answer("");
}

}  // namespace updater::commands
