#pragma once
// Builds a game-files manifest from a folder: every regular file under it, cut into fixed-size chunks,
// with the SHA-256 of each chunk and of each whole file, and the addresses the launcher fetches them from.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace manifest_builder {

struct ChunkEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string hash;
};

struct FileEntry {
    std::string path;  // relative, '/' separated
    std::uint64_t size = 0;
    std::string hash;
    std::vector<ChunkEntry> chunks;
};

struct Options {
    std::filesystem::path root;
    std::string version;
    std::string base_url;  // files are at base_url + "/" + encoded path
    std::uint64_t chunk_size = 1u << 20;
    unsigned threads = 1;
};

// Reads the file once, in blocks of at most 1 MiB whatever the chunk size. Throws std::runtime_error with
// the file's name and the system's reason on a read failure.
FileEntry hash_file(const std::filesystem::path& file, const std::string& relative_path, std::uint64_t chunk_size);

// Every regular file under root, as '/'-separated relative paths in byte order (stable across runs).
std::vector<std::string> list_files(const std::filesystem::path& root);

// Hashes the files on `threads` workers (files are shared out one at a time), keeping the listed order.
std::vector<FileEntry> hash_files(const Options& options, const std::vector<std::string>& files);

// "a b/c#d" -> "a%20b/c%23d": each segment percent-encoded, the separators kept.
std::string url_path(const std::string& relative_path);

nlohmann::ordered_json manifest_json(const Options& options, const std::vector<FileEntry>& files);

}  // namespace manifest_builder
