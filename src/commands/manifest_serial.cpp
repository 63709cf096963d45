/*
 * Keeps, per signing key, the highest manifest serial accepted, in one text file under the data
 * folder. read_records is the single parser that both public functions go through: it turns the
 * file into a sorted id-to-serial map, or into one legacy bare number, and any other shape counts
 * as damage. read_accepted_serial only looks a key up. raise_accepted_serial reads, compares,
 * folds a legacy number into the carried key and rewrites the whole file, under a process-wide
 * mutex.
 */
#include "commands/manifest_serial.h"

#include <charconv>
#include <map>
#include <optional>
#include <mutex>
#include <string_view>

#include "commands/file_steps.h"
#include "platform/file.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace fs = std::filesystem;

namespace {

using Records = std::map<std::string, std::uint64_t>;

// from_chars takes digits only, so a leading '+', a space or a sign fails, and a value past 2^64-1
// reports out of range. The end check refuses trailing text, so "12 " or "12x" is not a serial.
bool parse_serial(std::string_view text, std::uint64_t& serial) {
  const auto [end, parse_error] = std::from_chars(text.data(), text.data() + text.size(), serial);
  return !text.empty() && parse_error == std::errc() && end == text.data() + text.size();
}

// One to 64 hex digits in either case. The map compares ids as exact strings, so "AB" and "ab" are
// two different keys.
bool valid_key_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Every key's record; `legacy` set when the file is the one bare number of an earlier launcher.
bool read_records(const fs::path& data_dir, Records& records, std::optional<std::uint64_t>& legacy, std::string& error) {
  const fs::path path = accepted_serial_path(data_dir);
  records.clear();
  legacy.reset();
  std::error_code ec;
  // A file that does not exist yet is an empty record, not a failure. If the existence check
  // itself errs, the read below reports it.
  if (!fs::exists(path, ec) && !ec) return true;
  std::string text;
  if (!read_utf8_file(path, text, error)) {
    error = "Erro ao ler " + platform::path_display_text(path) + ": " + error;
    return false;
  }
  const std::string damaged = "O registro do último manifesto aceito está danificado: " + platform::path_display_text(path);
  std::string_view rest = text;
  bool any = false;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // Lines may end in CRLF or LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are skipped. A file holding only blank lines still counts as damaged (see
    // below).
    if (line.empty()) continue;
    any = true;
    const auto blank = line.find(' ');
    std::uint64_t serial = 0;
    if (blank == std::string_view::npos) {
      // A bare number is accepted only as the sole non-blank line. A second bare line, or one
      // after keyed lines, is damage.
      if (legacy || !records.empty() || !parse_serial(line, serial)) {
        error = damaged;
        return false;
      }
      legacy = serial;
      continue;
    }
    const std::string_view id = line.substr(0, blank);
    // A keyed line is damaged when it follows a legacy number, has a bad id or serial, or repeats
    // an id already read.
    if (legacy || !valid_key_id(id) || !parse_serial(line.substr(blank + 1), serial) || records.count(std::string(id))) {
      error = damaged;
      return false;
    }
    records[std::string(id)] = serial;
  }
  if (!any) {
    error = damaged;
    return false;
  }
  return true;
}

}  // namespace

fs::path accepted_serial_path(const fs::path& data_dir) {
  return data_dir / "manifest-serial";
}

// serial is zeroed first, so it stays 0 both when the key has no line and when reading fails. A
// legacy number answers for any key_id, since read_records never yields both kinds.
bool read_accepted_serial(const fs::path& data_dir, const std::string& key_id, std::uint64_t& serial, std::string& error) {
  Records records;
  std::optional<std::uint64_t> legacy;
  serial = 0;
  if (!read_records(data_dir, records, legacy, error)) return false;
  if (legacy) {
    serial = *legacy;
  } else if (const auto it = records.find(key_id); it != records.end()) {
    serial = it->second;
  }
  return true;
}

bool raise_accepted_serial(const fs::path& data_dir, const std::string& key_id, std::uint64_t serial, bool& lower,
                           std::uint64_t& recorded, std::string& error) {
  // Static, so every call in the process shares it and the read, compare and rewrite run as one
  // step.
  static std::mutex turns;
  std::lock_guard lock(turns);
  lower = false;
  Records records;
  std::optional<std::uint64_t> legacy;
  if (!read_records(data_dir, records, legacy, error)) return false;
  if (legacy) records[key_id] = *legacy;
  // A key with no line counts as 0, so any first serial is raised to.
  recorded = records.count(key_id) ? records[key_id] : 0;
  // With a record of 7, a serial of 5 sets lower and returns false, and `recorded` carries the 7
  // for the caller's message.
  if (serial < recorded) {
    lower = true;
    return false;
  }
  // The write is skipped only when the keyed line already holds this serial. A legacy file is
  // always rewritten. For example, a file holding "7" with key K and serial 7 becomes "K 7".
  if (serial == recorded && records.count(key_id) && !legacy) return true;
  records[key_id] = serial;
  std::string text;
  // std::map iterates by id, so the file's lines come out sorted by key id, not in the order they
  // were added.
  for (const auto& [id, value] : records) text += id + " " + std::to_string(value) + "\n";
  // The data folder is created first because the record may be the first thing written there.
  if (!platform::create_dir_all(data_dir, error) || !platform::replace_file(accepted_serial_path(data_dir), text, error)) {
    error = "Erro ao gravar " + platform::path_display_text(accepted_serial_path(data_dir)) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace updater::commands
