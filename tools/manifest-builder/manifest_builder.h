#pragma once
// Builds a game-files manifest from a folder: every regular file under it, cut into content-defined
// chunks (src/patch/matching/cdc.h: the same bytes give the same chunks wherever they sit), with the
// SHA-256 of each chunk and of each whole file, and the addresses the launcher fetches them from. With an
// index folder, each file also gets a fine chunk index (src/patch/format/chunk_index.h) that the manifest
// names with its address, size and SHA-256.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch/format/chunk_index.h"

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
    // The fine chunk index, when one was asked for (empty files have none).
    std::vector<std::uint8_t> index;
    std::string index_hash;
};

struct Options {
    std::filesystem::path root;
    std::string version;
    std::string base_url;  // files are at base_url + "/" + encoded path
    // The manifest chunks' average size: rounded down to a power of two, with a quarter of it as the
    // minimum and four times it as the maximum.
    std::uint64_t chunk_size = 1u << 20;
    unsigned threads = 1;
    // Where the indexes are written (<dir>/<path>.cdcidx) and served from; no indexes when empty.
    std::filesystem::path index_dir;
    std::string index_base_url;
};

inline constexpr const char* kIndexSuffix = ".cdcidx";

// The chunker bounds for an average chunk size (at least 256 bytes).
updater::patch::CdcParams coarse_params(std::uint64_t chunk_size);

// Reads the file once, cutting it in two levels (TwoLevelCut with `coarse` and fine_params_for(coarse)).
// Throws std::runtime_error with the file's name and the system's reason on a read failure. With
// `with_index`, the file's index is built on the way.
FileEntry hash_file(const std::filesystem::path& file, const std::string& relative_path, const updater::patch::CdcParams& coarse,
                    bool with_index = false);

// Every regular file under root, as '/'-separated relative paths in byte order (stable across runs).
std::vector<std::string> list_files(const std::filesystem::path& root);

// Hashes the files on `threads` workers (files are shared out one at a time), keeping the listed order.
std::vector<FileEntry> hash_files(const Options& options, const std::vector<std::string>& files);

// "a b/c#d" -> "a%20b/c%23d": each segment percent-encoded, the separators kept.
std::string url_path(const std::string& relative_path);

// Writes each entry's index to <index_dir>/<path>.cdcidx, each through a neighbour file renamed over it.
void write_indexes(const Options& options, const std::vector<FileEntry>& files);

nlohmann::ordered_json manifest_json(const Options& options, const std::vector<FileEntry>& files);

}  // namespace manifest_builder
