// Steps that several file, version and account commands share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace updater::commands {

// Creates the folder that will hold `path` (with its ancestors) when it is missing. A path of one
// component has no parent and needs nothing.
bool ensure_parent(const std::filesystem::path& path, std::string& error);

// Creates or empties `path` and writes `bytes` to it; fails with the system error text. Through the
// platform's file API, so a folder with accents is reached on Windows too (the C library's fopen takes
// an ANSI name there).
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes, std::string& error);

bool is_valid_utf8(std::string_view text);
inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Reads a whole file as UTF-8 text; fails with the system error text or kInvalidUtf8Text.
bool read_utf8_file(const std::filesystem::path& path, std::string& out, std::string& error);

// The project folder (the current working directory) and the host's data folder inside it.
bool project_dir(std::filesystem::path& out, std::string& error);
std::filesystem::path data_dir(const std::filesystem::path& project);

// A file opened for chunk reads, with its length; `error` holds the text read_file_chunk answers with
// when it could not be opened or measured. `path` is the page's UTF-8 text, kept as given in the error.
struct ChunkSource {
  platform::File file;
  std::uint64_t length = 0;
  std::string error;
};
ChunkSource open_chunk_source(const std::string& path);

// How many bytes a chunk read of `size` at `offset` takes from a file of `length`, or the refusal text.
bool chunk_count(std::uint64_t offset, std::uint64_t size, std::uint64_t length, std::uint64_t& count, std::string& error);
std::string chunk_seek_error(std::uint64_t offset, const std::string& os_text);
std::string chunk_read_error(const std::string& os_text, std::uint64_t offset, std::uint64_t count, std::uint64_t length);

}  // namespace updater::commands
