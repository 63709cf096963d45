/*
 * Maps each command name the page can send to its argument list, run mode and handler in the
 * commands namespace. command_table builds the list once, and find_command looks a name up in it.
 * Each argument list gives names and types in the order the handler reads them by position, so an
 * entry and its handler must change together. A name that find_command does not know gets a null
 * result, which the caller has to handle.
 */
#include "bridge/command.h"

#include "commands/files.h"
#include "commands/version.h"
#include "commands/downloads.h"
#include "commands/accounts.h"
#include "commands/game.h"
#include "commands/self_replace.h"
#include "commands/update_script.h"
#include "commands/log.h"
#include "commands/hashing.h"
#include "commands/file_check.h"
#include "commands/verified_download.h"
#include "commands/chunk_patch.h"
#include "commands/delta_patch.h"
#include "commands/disk.h"
#include "commands/download_controls.h"
#include "commands/manifest_trust.h"
#include "commands/manifest_held.h"

namespace updater {

// A function-local static, built on the first call and kept for the program's lifetime. C++
// initialises it once even when several threads call at the same time, and pointers into it stay
// valid afterwards.
const std::vector<CommandSpec>& command_table() {
  using enum ArgType;
  using enum RunMode;
  namespace c = commands;
  // Each entry holds a name, its arguments, a run mode and a handler. Argument positions are what
  // handlers index: patch_file's path, size, hash, chunks and headers are read as path(0), u64(1),
  // str(2), any(3), any(4). Any leaves the shape check to the handler, as read_chunks does for
  // chunks. Only read_file_chunk and load_from_file are Inline; every other entry is Task.
  static const std::vector<CommandSpec> table = {
      {"read_file", {{"path", String}}, Task, c::read_file},
      {"read_file_chunk", {{"path", String}, {"offset", U64}, {"size", U64}}, Inline, c::read_file_chunk},
      {"save_file", {{"path", String}, {"data", Bytes}}, Task, c::save_file},
      {"save_binary_file", {{"path", String}, {"data", Bytes}, {"append", Bool}}, Task, c::save_binary_file},
      {"write_file_chunk", {{"path", String}, {"offset", U64}, {"data", Bytes}}, Task, c::write_file_chunk},
      {"create_empty_file", {{"path", String}, {"size", U64}}, Task, c::create_empty_file},
      {"copy_file", {{"from", String}, {"to", String}}, Task, c::copy_file},
      {"rename_file", {{"from", String}, {"to", String}}, Task, c::rename_file},
      {"remove_file", {{"path", String}}, Task, c::remove_file},
      {"create_dir", {{"path", String}}, Task, c::create_dir},
      {"check_file_exists", {{"path", String}}, Task, c::check_file_exists},
      {"check_files_exist", {{"paths", Strings}}, Task, c::check_files_exist},
      {"get_file_size", {{"path", String}}, Task, c::get_file_size},
      {"get_file_info", {{"path", String}}, Task, c::get_file_info},
      {"check_file_hash", {{"path", String}, {"expectedHash", String}}, Task, c::check_file_hash},
      {"get_project_dir", {}, Task, c::get_project_dir},
      {"get_version_path", {}, Task, c::get_version_path},
      {"ensure_version_dir", {}, Task, c::ensure_version_dir},
      {"read_version_file", {{"path", String}}, Task, c::read_version_file},
      {"download_file", {{"url", String}, {"path", String}, {"headers", StringPairs}}, Task, c::download_file},
      {"download_file_streaming", {{"url", String}, {"destinationPath", String}, {"headers", Any}, {"onProgress", Bool}}, Task, c::download_file_streaming},
      {"load_from_file", {}, Inline, c::load_from_file},
      {"save_to_file", {{"newAccount", String}}, Task, c::save_to_file},
      {"update_accounts", {{"accounts", String}}, Task, c::update_accounts},
      {"log_message", {{"message", String}}, Task, c::log_message},
      {"log_messages", {{"messages", Strings}}, Task, c::log_messages},
      {"play_game", {}, Task, c::play_game},
      {"execute_game", {{"user", String}, {"pwd", String}}, Task, c::execute_game},
      {"check_game_process", {}, Task, c::check_game_process},
      {"get_process_path", {}, Task, c::get_process_path},
      {"get_current_exe_path", {}, Task, c::get_current_exe_path},
      {"get_install_dir", {}, Task, c::get_install_dir},
      {"set_msi_install_dir", {{"path", String}}, Task, c::set_msi_install_dir},
      {"get_updater_paths", {}, Task, c::get_updater_paths},
      {"find_temp_exe", {}, Task, c::find_temp_exe},
      {"move_new_exe", {{"currentPath", String}, {"newVersion", String}}, Task, c::move_new_exe},
      {"replace_current_exe", {{"version", String}}, Task, c::replace_current_exe},
      {"replace_executable", {{"newPath", String}}, Task, c::replace_executable},
      {"replace_updater_executable", {{"newVersion", String}}, Task, c::replace_updater_executable},
      {"create_update_flag", {{"version", String}}, Task, c::create_update_flag},
      {"create_update_script", {{"newVersion", String}}, Task, c::create_update_script},
      {"start_update", {{"url", String}, {"version", String}}, Task, c::start_update},
      {"hash_file", {{"path", String}}, Task, c::hash_file},
      {"hash_file_chunks", {{"path", String}, {"chunks", Any}}, Task, c::hash_file_chunks},
      {"check_files", {{"files", Any}}, Task, c::check_files},
      {"download_verified", {{"url", String}, {"destinationPath", String}, {"headers", Any}, {"size", U64}, {"hash", String}, {"onProgress", Bool}}, Task, c::download_verified},
      {"download_files_verified", {{"files", Any}, {"headers", Any}, {"onProgress", Bool}}, Task, c::download_files_verified},
      {"patch_file", {{"path", String}, {"size", U64}, {"hash", String}, {"chunks", Any}, {"headers", Any}}, Task, c::patch_file},
      {"patch_file_delta", {{"path", String}, {"source", String}, {"size", U64}, {"hash", String}, {"chunks", Any}, {"index", Any}, {"url", String}, {"headers", Any}, {"onProgress", Bool}}, Task, c::patch_file_delta},
      {"get_free_space", {{"path", String}}, Task, c::get_free_space},
      {"get_download_controls", {}, Task, c::get_download_controls},
      {"set_download_limit", {{"bytesPerSecond", U64}}, Task, c::set_download_limit},
      {"set_downloads_paused", {{"paused", Bool}}, Task, c::set_downloads_paused},
      {"fetch_manifest", {{"url", String}, {"headers", Any}}, Task, c::fetch_manifest},
      {"manifest_files", {{"id", String}, {"start", U64}, {"count", U64}}, Task, c::manifest_files},
      {"save_version_record", {{"path", String}, {"id", String}}, Task, c::save_version_record},
      {"read_recorded_version", {{"path", String}}, Task, c::read_recorded_version},
  };
  // Returned by reference, so every caller shares the one const list.
  return table;
}

// A linear scan in table order that returns the first entry whose name matches, or nullptr for an
// unknown name. If a name were listed twice, only its first entry could ever be found.
const CommandSpec* find_command(const std::string& name) {
  for (const auto& spec : command_table()) {
    // An exact, case-sensitive comparison: "Read_File" matches nothing.
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

}  // namespace updater
