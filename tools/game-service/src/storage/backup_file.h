#pragma once
// Where every backup is written: a private (0600) neighbour of the target that `write` fills, synced and then
// linked under the target's name, so a backup never exists half-written and an existing file, even one made
// meanwhile, is never replaced. Errors are texts for the operator, empty on success.
#include <filesystem>
#include <functional>
#include <string>

namespace game_service {

std::string write_backup_file(const std::filesystem::path& target,
                              const std::function<std::string(const std::filesystem::path& partial)>& write);

}  // namespace game_service
