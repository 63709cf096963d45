/*
 * Answers the page's questions about the project folder and its version record. Each command first
 * resolves the project folder through project_dir and returns that step's error text when it
 * fails. Paths go back in display form, and read_version_file returns the text of the file named
 * by its first argument.
 */
#include "commands/version.h"

#include "commands/file_steps.h"
#include "platform/file.h"
#include "platform/path_display.h"

namespace updater::commands {

namespace fs = std::filesystem;

Outcome get_project_dir(CommandContext&) {
  fs::path dir;
  std::string error;
  if (!project_dir(dir, error)) return Outcome::error(error);
  return Outcome::value(platform::path_display_text(dir));
}

Outcome get_version_path(CommandContext&) {
  fs::path dir;
  std::string error;
  if (!project_dir(dir, error)) return Outcome::error(error);
  return Outcome::value(platform::path_display_text(data_dir(dir) / "version.json"));
}

Outcome ensure_version_dir(CommandContext&) {
  fs::path dir;
  std::string error;
  // create_dir_all runs only once the project folder is found, and either step's failure text
  // arrives in `error`.
  if (!project_dir(dir, error) || !platform::create_dir_all(data_dir(dir), error)) return Outcome::error(error);
  return Outcome::null();
}

Outcome read_version_file(CommandContext& ctx) {
  std::string text;
  std::string error;
  if (!read_utf8_file(ctx.args.path(0), text, error)) return Outcome::error(error);
  return Outcome::value(text);
}

}  // namespace updater::commands
