#include "commands/manifest_serial.h"

#include <charconv>
#include <mutex>

#include "commands/file_steps.h"
#include "platform/file.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace fs = std::filesystem;

fs::path accepted_serial_path(const fs::path& data_dir) {
  return data_dir / "manifest-serial";
}

bool read_accepted_serial(const fs::path& data_dir, std::uint64_t& serial, std::string& error) {
  const fs::path path = accepted_serial_path(data_dir);
  serial = 0;
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) return true;
  std::string text;
  if (!read_utf8_file(path, text, error)) {
    error = "Erro ao ler " + platform::path_display_text(path) + ": " + error;
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto [end, parse_error] = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (text.empty() || parse_error != std::errc() || end != text.data() + text.size()) {
    error = "O registro do último manifesto aceito está danificado: " + platform::path_display_text(path);
    return false;
  }
  return true;
}

bool raise_accepted_serial(const fs::path& data_dir, std::uint64_t serial, bool& lower, std::uint64_t& recorded, std::string& error) {
  static std::mutex turns;
  std::lock_guard lock(turns);
  lower = false;
  if (!read_accepted_serial(data_dir, recorded, error)) return false;
  if (serial < recorded) {
    lower = true;
    return false;
  }
  if (serial == recorded) return true;
  if (!platform::create_dir_all(data_dir, error) ||
      !platform::replace_file(accepted_serial_path(data_dir), std::to_string(serial) + "\n", error)) {
    error = "Erro ao gravar " + platform::path_display_text(accepted_serial_path(data_dir)) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace updater::commands
