// File commands: read, write, copy, move, remove, inspect and hash files.
#pragma once

#include "bridge/command.h"

namespace updater::commands {

// Each command takes its arguments from the context and answers through an Outcome, so all of them
// share one signature.
Outcome read_file(CommandContext& ctx);
Outcome read_file_chunk(CommandContext& ctx);
Outcome save_file(CommandContext& ctx);
Outcome save_binary_file(CommandContext& ctx);
Outcome write_file_chunk(CommandContext& ctx);
Outcome create_empty_file(CommandContext& ctx);
Outcome copy_file(CommandContext& ctx);
Outcome rename_file(CommandContext& ctx);
Outcome remove_file(CommandContext& ctx);
Outcome create_dir(CommandContext& ctx);
Outcome check_file_exists(CommandContext& ctx);
Outcome check_files_exist(CommandContext& ctx);
Outcome get_file_size(CommandContext& ctx);
Outcome get_file_info(CommandContext& ctx);
Outcome check_file_hash(CommandContext& ctx);

}  // namespace updater::commands
