// Builds the new file into its neighbour "{path}.patch" from a plan in one sequential write: copies from
// the local file and fetched runs, each byte hashed as it is written. Every manifest chunk that was not
// copied whole is checked against its SHA-256 as soon as it is complete, and the whole file against its
// own before the caller may rename it into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "patch/applying/patch_plan.h"

namespace updater::patch {

// Streams the new file's bytes [offset, offset + length) into `sink` (which may refuse them); false with
// the error text when they cannot be had.
using RangeSink = std::function<bool(std::span<const std::uint8_t>)>;
using RangeFetch = std::function<bool(std::uint64_t offset, std::uint64_t length, const RangeSink& sink, std::string& error)>;

struct WriteOrder {
  std::filesystem::path source;   // the local file copies come from
  std::filesystem::path part;     // the file built
  std::uint64_t size = 0;
  std::string hash;               // the whole file's SHA-256
  const std::vector<RemoteChunk>* chunks = nullptr;
  const PatchPlan* plan = nullptr;
};

// Writes, syncs and checks the part; on success its digest is `hash`. The error text names the step that
// failed; the part is left for the caller to remove.
bool write_patched(const WriteOrder& order, const RangeFetch& fetch, std::string& error);

}  // namespace updater::patch
