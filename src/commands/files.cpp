#include "commands/files.h"

namespace updater::commands {

Outcome read_file(CommandContext&) { return Outcome::error("read_file is not available yet"); }
Outcome read_file_chunk(CommandContext&) { return Outcome::error("read_file_chunk is not available yet"); }
Outcome save_file(CommandContext&) { return Outcome::error("save_file is not available yet"); }
Outcome save_binary_file(CommandContext&) { return Outcome::error("save_binary_file is not available yet"); }
Outcome write_file_chunk(CommandContext&) { return Outcome::error("write_file_chunk is not available yet"); }
Outcome create_empty_file(CommandContext&) { return Outcome::error("create_empty_file is not available yet"); }
Outcome copy_file(CommandContext&) { return Outcome::error("copy_file is not available yet"); }
Outcome rename_file(CommandContext&) { return Outcome::error("rename_file is not available yet"); }
Outcome remove_file(CommandContext&) { return Outcome::error("remove_file is not available yet"); }
Outcome create_dir(CommandContext&) { return Outcome::error("create_dir is not available yet"); }
Outcome check_file_exists(CommandContext&) { return Outcome::error("check_file_exists is not available yet"); }
Outcome get_file_size(CommandContext&) { return Outcome::error("get_file_size is not available yet"); }
Outcome get_file_info(CommandContext&) { return Outcome::error("get_file_info is not available yet"); }
Outcome check_file_hash(CommandContext&) { return Outcome::error("check_file_hash is not available yet"); }

}  // namespace updater::commands
