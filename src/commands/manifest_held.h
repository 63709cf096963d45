// The game-files manifest the host accepted, read once into a compact form and kept for the page: the
// page asks for the version and counts, and for files a page at a time when a run needs them, instead of
// holding the whole manifest (some 19 MiB of JSON at 50,000 files) itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/command.h"

namespace updater::commands {

struct HeldChunk {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string hash;
  std::string url;
};

struct HeldFile {
  std::string path;
  std::string hash;
  std::uint64_t size = 0;
  std::string download_url;
  std::vector<HeldChunk> chunks;
  // The publisher's fine chunk index ({url, size, hash}) as sent; null when the entry has none.
  json index;
};

struct HeldManifest {
  // Names this content: the SHA-256 of the bytes read, so the same manifest fetched again keeps its id.
  std::string id;
  // Why the body is no manifest at all (not JSON, or no `files` array): the reader's own text; "" when it is one.
  std::string unreadable;
  // The manifest's `version` as sent (a string in a sound one).
  json version;
  // Entries received, the unsafe ones included.
  std::size_t received = 0;
  // Why the manifest cannot be used, "" when every entry is sound.
  std::string problem;
  // Entries left out because their path could reach outside the installation: (reason, path).
  std::vector<std::pair<std::string, std::string>> ignored;
  // The sound entries, in manifest order.
  std::vector<HeldFile> files;
  // How many there are; while `body` is set they are not read yet (a manifest revalidated from the
  // cache, whose summary was kept with it), and `files` is empty.
  std::size_t file_count = 0;
  std::shared_ptr<const std::string> body;
};

// Reads `body` into a HeldManifest, checking every entry as the page would use it. Never throws.
std::shared_ptr<const HeldManifest> read_held_manifest(const std::string& body);

// What the page is told of a manifest: {id, unreadable, version, received, problem, ignored, files}.
json manifest_summary(const HeldManifest& manifest);

// The manifest of `body` from its summary, without reading its entries until a page asks for them; null
// when the summary is not that of `body` (another content, or not a summary).
std::shared_ptr<const HeldManifest> held_from_summary(const json& summary, std::string body);

// The manifests held for the page (the last few accepted), by id.
void hold_manifest(std::shared_ptr<const HeldManifest> manifest);
std::shared_ptr<const HeldManifest> held_manifest(const std::string& id);

// Why `path` may not be used as a manifest path (it could reach outside the installation), "" when it may.
std::string unsafe_path_reason(const std::string& path);

// The version record of `manifest`, as the page writes it: {version, files: path -> hash} in manifest
// order (a later entry of a path replaces the hash in the first one's place), two-space indentation.
// "" when the manifest has no files (no record is written then).
std::string version_record_text(const HeldManifest& manifest);

// manifest_files {id, start, count}: up to `count` entries from index `start` of the held manifest `id`,
// each as the page's FileEntry.
Outcome manifest_files(CommandContext& ctx);
// save_version_record {path, id}: writes the version record of the held manifest `id` to `path`.
Outcome save_version_record(CommandContext& ctx);
// read_recorded_version {path}: the `version` of the record at `path`; fails when the file cannot be
// read or is not a JSON object with a string `version`.
Outcome read_recorded_version(CommandContext& ctx);

}  // namespace updater::commands
