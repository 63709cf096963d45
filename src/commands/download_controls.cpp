/*
 * Keeps the shared HTTP meter's rate limit and pause flag, and persists them as a small JSON
 * record in the project's data folder. Every command first loads the saved record, which happens
 * once per process, so a setter never writes defaults over values that have not been read yet.
 * Each setter then changes the meter, logs the change and rewrites the whole record. A failed save
 * is logged and returned as the command's error, while the meter keeps the new value.
 */
#include "commands/download_controls.h"

#include <mutex>

#include "commands/file_steps.h"
#include "core/host_log.h"
#include "platform/file.h"
#include "platform/http_meter.h"

namespace updater::commands {

namespace {

namespace fs = std::filesystem;
using platform::HttpMeter;

// Serializes saves, so two setters cannot interleave reading the meter and replacing the file.
std::mutex save_mutex;

bool controls_path(fs::path& out, std::string& error) {
  fs::path dir;
  if (!project_dir(dir, error)) return false;
  out = data_dir(dir) / "download-controls.json";
  return true;
}

// The controls in force, written whole beside the record and renamed over it.
std::string save() {
  std::lock_guard lock(save_mutex);
  const auto& meter = HttpMeter::shared();
  json record = json::object();
  record["bytesPerSecond"] = meter.rate();
  record["paused"] = meter.paused();
  fs::path path;
  std::string error;
  if (!controls_path(path, error) || !platform::create_dir_all(path.parent_path(), error) ||
      !platform::replace_file(path, record.dump(2), error)) {
    return "Não foi possível salvar os controles de download: " + error;
  }
  return {};
}

// Turns save's result (empty or error text) into the command's answer: null on success, otherwise
// the text, which is also logged.
Outcome saved_or_error() {
  std::string error = save();
  if (!error.empty()) {
    write_log(error);
    return Outcome::error(std::move(error));
  }
  return Outcome::null();
}

}  // namespace

void load_download_controls() {
  static std::once_flag once;
  // Every failure here is silent: a missing, unreadable or malformed record, or a field of the
  // wrong type, leaves that field of the meter as it was. Because of the once flag, the record is
  // never reread later in the process.
  std::call_once(once, [] {
    fs::path path;
    std::string text, error;
    if (!controls_path(path, error) || !platform::read_whole(path, text, error)) return;
    const json record = json::parse(text, nullptr, false);
    if (!record.is_object()) return;
    auto& meter = HttpMeter::shared();
    // Only a non-negative integer is taken as the rate; a negative value such as -1 or a fraction
    // such as 1.5 is ignored.
    if (const auto rate = record.find("bytesPerSecond"); rate != record.end() && rate->is_number_unsigned()) {
      meter.set_rate(rate->get<std::uint64_t>());
    }
    if (const auto paused = record.find("paused"); paused != record.end() && paused->is_boolean()) {
      meter.set_paused(paused->get<bool>());
    }
  });
}

void abandon_paused_downloads() {
  HttpMeter::shared().give_up_waits();
}

Outcome get_download_controls(CommandContext&) {
  load_download_controls();
  const auto& meter = HttpMeter::shared();
  json out = json::object();
  out["bytesPerSecond"] = meter.rate();
  out["paused"] = meter.paused();
  return Outcome::value(out);
}

Outcome set_download_limit(CommandContext& ctx) {
  load_download_controls();
  const std::uint64_t rate = ctx.args.u64(0);
  HttpMeter::shared().set_rate(rate);
  write_log(rate == 0 ? "Limite de download removido" : "Limite de download: " + std::to_string(rate) + " bytes/s");
  return saved_or_error();
}

Outcome set_downloads_paused(CommandContext& ctx) {
  load_download_controls();
  const bool paused = ctx.args.boolean(0);
  HttpMeter::shared().set_paused(paused);
  write_log(paused ? "Downloads pausados" : "Downloads retomados");
  return saved_or_error();
}

}  // namespace updater::commands
