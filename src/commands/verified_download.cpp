#include "commands/verified_download.h"

#include <algorithm>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "commands/digest.h"
#include "commands/download_controls.h"
#include "commands/file_steps.h"
#include "commands/game_file_steps.h"
#include "commands/http_steps.h"
#include "core/host_log.h"
#include "platform/file.h"
#include "platform/http_meter.h"
#include "platform/os_error.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace {

namespace fs = std::filesystem;
using platform::File;

constexpr std::uint64_t kProgressStep = 1048576;
constexpr const char* kProgressEvent = "download-progress";
// Downloads of download_files_verified under way at once, over all its calls, each on a thread of its pool.
constexpr std::size_t kMaxParallelDownloads = 100;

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

struct VerifiedTarget {
  std::string url;
  fs::path destination;
  std::uint64_t size = 0;
  std::string hash;
};

// Told the bytes of the file on disk (its part, or the whole file once it is in place) as they grow;
// `reset` when the count starts (from a part kept by an earlier attempt, or over from 0) rather than
// grows, and when a failed attempt removes its part.
using BytesSink = std::function<void(std::uint64_t downloaded, bool reset)>;

// A part that arrived whole and matches its manifest entry, waiting to take the game file's place.
struct VerifiedPart {
  File file;
  fs::path part;
  fs::path destination;
  std::uint64_t size = 0;
};

// Told, on the placer's thread, how a part that went to the placer ended: "" once it is in place, else
// the error text (its part then removed).
using PlacedSink = std::function<void(std::string error)>;

// Where a verified part goes: null to take its place at once; else to the placer, which tells `*placement`.
using Placement = const PlacedSink*;

void log_placed(const VerifiedPart& v) {
  write_log("Download verificado: " + platform::path_display_text(v.destination) + " (" + std::to_string(v.size) + " bytes)");
}

// On the device before it takes the game file's place: the version recorded after the run stands for
// files that survive a power cut. A part that cannot be synced or renamed is removed.
std::string place_now(VerifiedPart v) {
  std::string error;
  if (!v.file.sync(error)) {
    v.file = File();
    remove_quietly(v.part);
    return write_failure("Erro ao finalizar arquivo: ", v.part, error);
  }
  v.file = File();
  if (!platform::rename_entry(v.part, v.destination, error)) {
    remove_quietly(v.part);
    return "Erro ao finalizar arquivo: " + error;
  }
  log_placed(v);
  return {};
}

// Threads for jobs that mostly wait (a transfer, a sync), over all calls: at most `max_threads`, made as
// they are first needed and kept, taking the jobs in the order the calls arrived; no thread is made and
// torn down per job.
class WaitingPool {
 public:
  explicit WaitingPool(std::size_t max_threads) : max_threads_(max_threads) {}

  // Runs job(i) for i in [0, count) on the pool, in order of arrival, and returns when all have ended.
  void run(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    struct Call {
      std::mutex mutex;
      std::condition_variable ended;
      std::size_t left;
    } call{{}, {}, count};
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < count; ++i) {
        queue_.push_back([&call, &job, i] {
          job(i);
          std::lock_guard done(call.mutex);
          if (--call.left == 0) call.ended.notify_one();
        });
      }
      const std::size_t wanted = std::min(max_threads_, idle_ >= queue_.size() ? threads_ : threads_ + queue_.size() - idle_);
      for (; threads_ < wanted; ++threads_) std::thread([this] { work(); }).detach();
    }
    queued_.notify_all();
    std::unique_lock lock(call.mutex);
    call.ended.wait(lock, [&] { return call.left == 0; });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      queued_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// The downloads of download_files_verified: a page that sends its next batch while one runs has it start
// as the first one's transfers end, with no gap and never ahead of it.
WaitingPool& transfer_pool() {
  // Never destroyed: transfers may still be under way when the process ends.
  static WaitingPool* pool = new WaitingPool(kMaxParallelDownloads);
  return *pool;
}

// Syncs wait for the device: those of a call go up to kSyncsAtOnce at a time, as a hundred downloads that
// each synced their own file would, so that the device takes them together.
constexpr std::size_t kSyncsAtOnce = 16;

void run_syncs(std::size_t count, const std::function<void(std::size_t)>& fn) {
  static WaitingPool* pool = new WaitingPool(kSyncsAtOnce);
  pool->run(count, fn);
}

// Puts the verified parts of download_files_verified in place in rounds: each round takes every part
// waiting, syncs them (each was set writing when it arrived, so most are written by then), renames
// them, syncs each folder that got a file once and tells each part's call. A round runs while the
// transfers go on, and the parts that arrive meanwhile make the next one, so the device is flushed once
// per round rather than once per file and no transfer waits for it. A game file is still at its path
// only once its verified content is on the device; a crash before that leaves the part, which the next
// attempt renames.
class Placer {
 public:
  static Placer& shared() {
    // Never destroyed: parts may still wait when the process ends.
    static Placer* placer = new Placer();
    return *placer;
  }

  void add(VerifiedPart part, PlacedSink on_placed) {
    std::lock_guard lock(mutex_);
    waiting_.push_back({std::move(part), std::move(on_placed), {}});
    if (!started_) {
      started_ = true;
      std::thread([this] { loop(); }).detach();
    }
    added_.notify_one();
  }

 private:
  struct Item {
    VerifiedPart part;
    PlacedSink on_placed;
    std::string error;
  };

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      added_.wait(lock, [&] { return !waiting_.empty(); });
      std::vector<Item> round;
      round.swap(waiting_);
      lock.unlock();
      place(round);
      lock.lock();
    }
  }

  static void place(std::vector<Item>& round) {
    run_syncs(round.size(), [&](std::size_t k) {
      Item& item = round[k];
      File file = File::open(item.part.part, File::Mode::Read, item.error);
      if (file.is_open() && file.sync(item.error)) {
        item.error.clear();
        return;
      }
      file = File();
      remove_quietly(item.part.part);
      item.error = write_failure("Erro ao finalizar arquivo: ", item.part.part, item.error);
    });
    std::set<fs::path::string_type> renamed_in;
    for (Item& item : round) {
      if (!item.error.empty()) continue;
      if (!platform::rename_entry(item.part.part, item.part.destination, item.error)) {
        remove_quietly(item.part.part);
        item.error = "Erro ao finalizar arquivo: " + item.error;
        continue;
      }
      renamed_in.insert(item.part.destination.parent_path().native());
    }
    const std::vector<fs::path::string_type> folders(renamed_in.begin(), renamed_in.end());
    run_syncs(folders.size(), [&](std::size_t k) { platform::sync_dir(fs::path(folders[k])); });
    for (Item& item : round) {
      if (item.error.empty()) log_placed(item.part);
      item.on_placed(std::move(item.error));
    }
  }

  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Item> waiting_;
  bool started_ = false;
};

// A verified part placed now, or handed to the placer with its writing started.
std::string deliver(VerifiedPart v, Placement placement) {
  if (placement == nullptr) return place_now(std::move(v));
  v.file.start_writeback(0, v.size);
  // Closed while it waits: thousands of parts waiting must not hold as many files open.
  v.file = File();
  Placer::shared().add(std::move(v), *placement);
  return {};
}

double percent_of(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 100.0 : static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

json progress_payload(std::uint64_t downloaded, std::uint64_t size) {
  json payload = json::object();
  payload["downloaded"] = downloaded;
  payload["total"] = size;
  payload["percentage"] = percent_of(downloaded, size);
  return payload;
}

// The file the report is about and its own bytes on disk, beside the transfer's figures: the page
// shows the file in flight and counts each file's kept bytes through retries.
void add_file(json& payload, const fs::path& destination, std::uint64_t downloaded, std::uint64_t size) {
  payload["file"] = platform::path_display_text(destination);
  payload["fileDownloaded"] = downloaded;
  payload["fileSize"] = size;
}

// One file's report, thinned apart from other transfers' so that its newest figure always arrives.
void emit_progress(CommandContext& ctx, const VerifiedTarget& target, std::uint64_t downloaded, bool last) {
  json payload = progress_payload(downloaded, target.size);
  add_file(payload, target.destination, downloaded, target.size);
  try {
    ctx.events.emit_progress_to(ctx.window_label, kProgressEvent, payload, last, payload["file"].get<std::string>());
  } catch (const std::exception&) {
    // A page that cannot take the event does not stop the download.
  }
}

// One attempt at the file of fetch_verified. Set `paused` when the downloads' pause ended it: what
// arrived is in the part, for the attempt after the pause to continue.
std::string fetch_verified_once(const VerifiedTarget& target, const platform::HttpHeaders& base_headers, const BytesSink& on_bytes,
                                Placement placement, bool& paused) {
  const std::string& url = target.url;
  const fs::path& destination = target.destination;
  const std::uint64_t size = target.size;
  const std::string& expected = target.hash;
  const fs::path part = download_part_path(destination);

  write_log("Iniciando download verificado de " + url);
  std::string error;
  if (!ensure_parent(destination, error)) return "Erro ao criar diretório: " + error;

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
          on_bytes(size, true);
          // A host that ended before the part took its place may have left it in memory only.
          std::string placed = deliver({std::move(earlier), part, destination, size}, placement);
          if (!placed.empty()) on_bytes(0, true);
          return placed;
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
  if (!file.is_open()) return write_failure("Erro ao criar arquivo: ", part, error);
  const auto restart = [&] {
    std::string why;
    kept = 0;
    hash.hex_digest();
    std::uint64_t present = 0;
    if (file.length(present, why) && present > 0 && !file.set_length(0, why)) return false;
    return file.seek(0, why);
  };
  if (kept == 0 && !restart()) return "Erro ao criar arquivo: " + platform::last_os_error_text();
  if (kept > 0) write_log("Retomando download de " + platform::path_display_text(destination) + " a partir de " + std::to_string(kept) + " bytes");

  platform::HttpRequest request;
  request.url = url;
  request.headers = base_headers;
  request.metered = true;
  if (kept > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(kept) + "-");

  SequentialWriter writer(file, part);
  std::uint64_t downloaded = kept;
  std::string failure;
  bool keep_part = true;
  on_bytes(kept, true);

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
      on_bytes(0, true);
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
    on_bytes(downloaded, false);
    return true;
  };

  const auto got = platform::http_stream(request, handlers);
  // What arrived before a dropped connection stays in the part for the next attempt to continue.
  if (!writer.flush() && failure.empty()) failure = writer.error();
  if (failure.empty() && got.paused) {
    paused = true;
    on_bytes(downloaded, true);
    return {};
  }
  if (failure.empty() && !got.error.empty()) {
    failure = (got.responded ? "Erro ao baixar chunk: " : "Erro na requisição: ") + got.error;
  }
  if (failure.empty() && downloaded != size) failure = size_mismatch(downloaded, size);
  if (!failure.empty()) {
    // A full disk gets its room back; a part that cannot be continued is of no use.
    if (!keep_part || failure.rfind(kDiskFullText, 0) == 0) {
      file = File();
      remove_quietly(part);
      downloaded = 0;
    }
    on_bytes(downloaded, true);
    write_log("Erro no download verificado de " + platform::path_display_text(destination) + ": " + failure);
    return failure;
  }
  if (size == 0) on_bytes(0, false);

  const std::string received = hash.hex_digest();
  if (received != expected) {
    file = File();
    remove_quietly(part);
    on_bytes(0, true);
    const std::string text = hash_mismatch(expected, received);
    write_log("Erro no download verificado de " + platform::path_display_text(destination) + ": " + text);
    return text;
  }
  std::string placed = deliver({std::move(file), part, destination, size}, placement);
  if (!placed.empty()) on_bytes(0, true);
  return placed;
}

// The file at target.destination made to hold exactly target.size bytes hashing to target.hash; an
// empty text, or the error text. While the downloads are paused it waits, and then continues the part.
std::string fetch_verified(const VerifiedTarget& target, const platform::HttpHeaders& base_headers, const BytesSink& on_bytes,
                           Placement placement = nullptr) {
  load_download_controls();
  for (;;) {
    if (!platform::HttpMeter::shared().wait_unpaused()) return kPausedAtCloseText;
    bool paused = false;
    std::string error = fetch_verified_once(target, base_headers, on_bytes, placement, paused);
    if (!paused) return error;
  }
}

}  // namespace

Outcome download_verified(CommandContext& ctx) {
  const VerifiedTarget target{ctx.args.str(0), ctx.args.path(1), ctx.args.u64(3), ctx.args.str(4)};
  const bool on_progress = ctx.args.boolean(5);
  std::uint64_t last_reported = 0;
  const auto on_bytes = [&](std::uint64_t downloaded, bool reset) {
    // A count that starts over or an attempt's end is told at once: the page's totals hold the part.
    if (reset || downloaded - last_reported > kProgressStep || downloaded == target.size) {
      last_reported = downloaded;
      if (on_progress) emit_progress(ctx, target, downloaded, reset || downloaded == target.size);
    }
  };
  std::string error = fetch_verified(target, header_set(ctx.args.any(2)), on_bytes);
  return error.empty() ? Outcome::null() : Outcome::error(std::move(error));
}

namespace {

bool read_targets(const json& v, std::vector<VerifiedTarget>& out, std::string& error) {
  const std::string prefix = "invalid args `files` for command `download_files_verified`: ";
  if (!v.is_array()) {
    error = prefix + "invalid type: " + describe_found(v) + ", expected a sequence";
    return false;
  }
  for (const auto& f : v) {
    const bool shaped = f.is_object() && f.contains("url") && f["url"].is_string() && f.contains("destinationPath") &&
                        f["destinationPath"].is_string() && f.contains("size") && f["size"].is_number_unsigned() &&
                        f.contains("hash") && f["hash"].is_string();
    if (!shaped) {
      error = prefix + "invalid value: " + describe_found(f) + ", expected {url, destinationPath, size, hash}";
      return false;
    }
    out.push_back({f["url"].get<std::string>(), platform::path_from_utf8(f["destinationPath"].get<std::string>()),
                   f["size"].get<std::uint64_t>(), f["hash"].get<std::string>()});
  }
  return true;
}

// The byte count of many downloads at once, reported as one transfer of their summed sizes. Each report
// names the call by its first file ("batch"), so the reports of calls under way together can be told apart.
class SummedProgress {
 public:
  SummedProgress(CommandContext& ctx, const std::vector<VerifiedTarget>& targets, bool enabled)
      : ctx_(ctx), targets_(targets), current_(targets.size(), 0), enabled_(enabled) {
    for (const auto& t : targets) total_ += t.size;
    if (!targets.empty()) batch_ = platform::path_display_text(targets.front().destination);
  }
  // File i's bytes on disk; `reset` (a count that starts over, an attempt's end, a part removed) is
  // reported at once, but for a file that starts from nothing, as nearly all do, which tells nothing new.
  void set(std::size_t i, std::uint64_t downloaded, bool reset) {
    std::lock_guard lock(mutex_);
    if (reset && downloaded == 0 && current_[i] == 0) return;
    sum_ = sum_ - current_[i] + downloaded;
    current_[i] = downloaded;
    if (enabled_ && (reset || sum_ > reported_ + kProgressStep)) report_locked(i, false);
  }
  // File i failed: the part it keeps is told as a report of its own (no "batch"), which always arrives
  // before the call's answer, for the page to count it while the file waits for its next attempt.
  void failed(std::size_t i) {
    std::lock_guard lock(mutex_);
    if (enabled_) emit_progress(ctx_, targets_[i], current_[i], true);
  }
  void finish() {
    std::lock_guard lock(mutex_);
    if (enabled_) report_locked(std::nullopt, true);
  }

 private:
  void report_locked(std::optional<std::size_t> i, bool last) {
    reported_ = sum_;
    json payload = progress_payload(sum_, total_);
    payload["batch"] = batch_;
    if (i) add_file(payload, targets_[*i].destination, current_[*i], targets_[*i].size);
    try {
      ctx_.events.emit_progress_to(ctx_.window_label, kProgressEvent, payload, last);
    } catch (const std::exception&) {
      // A page that cannot take the event does not stop the downloads.
    }
  }

  CommandContext& ctx_;
  const std::vector<VerifiedTarget>& targets_;
  std::mutex mutex_;
  std::vector<std::uint64_t> current_;
  std::uint64_t sum_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t reported_ = 0;
  std::string batch_;
  bool enabled_;
};

}  // namespace

Outcome download_files_verified(CommandContext& ctx) {
  std::vector<VerifiedTarget> targets;
  std::string error;
  if (!read_targets(ctx.args.any(0), targets, error)) return Outcome::error(error);
  const platform::HttpHeaders headers = header_set(ctx.args.any(1));
  SummedProgress progress(ctx, targets, ctx.args.boolean(2));

  std::vector<std::string> errors(targets.size());
  // The files whose verified parts went to the placer, and what it told of each.
  struct Placing {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t waiting = 0;
    std::vector<std::string> errors;
  } placing;
  placing.errors.resize(targets.size());
  transfer_pool().run(targets.size(), [&](std::size_t i) {
    const PlacedSink on_placed = [&, i](std::string failure) {
      if (!failure.empty()) {
        // Its part is gone.
        progress.set(i, 0, true);
        progress.failed(i);
      }
      std::lock_guard lock(placing.mutex);
      placing.errors[i] = std::move(failure);
      if (--placing.waiting == 0) placing.ended.notify_one();
    };
    {
      std::lock_guard lock(placing.mutex);
      ++placing.waiting;
    }
    bool placed_elsewhere = true;
    try {
      errors[i] = fetch_verified(targets[i], headers, [&](std::uint64_t downloaded, bool reset) { progress.set(i, downloaded, reset); },
                                 &on_placed);
      placed_elsewhere = errors[i].empty();
    } catch (const std::exception& e) {
      // The pool's thread goes on with the next file; this one has not arrived.
      errors[i] = std::string("Erro no download: ") + e.what();
      placed_elsewhere = false;
    }
    if (!placed_elsewhere) {
      // A file that failed keeps the part it reached, for its next attempt to continue.
      progress.failed(i);
      std::lock_guard lock(placing.mutex);
      --placing.waiting;
    }
  });
  {
    std::unique_lock lock(placing.mutex);
    placing.ended.wait(lock, [&] { return placing.waiting == 0; });
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (errors[i].empty()) errors[i] = std::move(placing.errors[i]);
  }
  progress.finish();

  json out = json::array();
  for (auto& e : errors) out.push_back(e.empty() ? json(nullptr) : json(std::move(e)));
  return Outcome::value(out);
}

}  // namespace updater::commands
