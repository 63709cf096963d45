/*
 * Works out the version a release file states about itself. For a Windows program it walks the PE
 * headers to the resource section, follows the resource directory to the version resource and
 * searches its key/value tree for a text value; for an ELF program, on non-Windows builds only, it
 * runs the program and asks. Every read goes through Reader, which answers 0 past the end and
 * clears its ok flag for good, so callers read several fields and test ok once. pe_version_string
 * rewrites `problem` as each stage passes, so a failure reports the last stage reached.
 */
#include "binary_version.h"

#include <chrono>
#include <cstdint>

#include "launcher_process.h"

namespace updater::release {
namespace {

// Little-endian reads that say so when the file is too short, rather than reading past it.
struct Reader {
  std::string_view data;
  bool ok = true;
  // Answers 0 and clears ok when the two bytes would run past the data; ok stays false for every
  // later read.
  std::uint32_t u16(std::size_t at) {
    if (at + 2 > data.size()) return fail();
    return static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8;
  }
  // Low half first; a short read of either half leaves ok false.
  std::uint32_t u32(std::size_t at) { return u16(at) | u16(at + 2) << 16; }
  std::uint32_t fail() {
    ok = false;
    return 0;
  }
};

// Rounds up to a multiple of four: 13 gives 16, 16 stays 16.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// UTF-16 text to ASCII up to its terminator; nullopt for anything outside ASCII (a version is ASCII).
std::optional<std::string> ascii_of_utf16(Reader& r, std::size_t at, std::size_t end, std::size_t& after) {
  std::string out;
  // Steps over 16-bit units within [at, end); `after` is set just past the terminator, and text
  // with no terminator before end answers nullopt.
  for (std::size_t p = at; p + 2 <= end; p += 2) {
    const auto c = r.u16(p);
    if (c == 0) {
      after = p + 2;
      return out;
    }
    // Any unit above 0x7e is refused; units below 0x20 are kept.
    if (c > 0x7e) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return std::nullopt;
}

// One node of the version resource tree (wLength, wValueLength, wType, szKey, Value, Children), searched
// depth first for the text value named `key`.
std::optional<std::string> find_text(Reader& r, std::size_t at, std::size_t limit, const std::string& key, int depth) {
  const std::size_t length = r.u16(at), value_length = r.u16(at + 2), type = r.u16(at + 4);
  const std::size_t end = at + length;
  // Refuses nodes too short for their header, nodes that overrun their parent, and nodes deeper
  // than four levels, which bounds the recursion.
  if (!r.ok || length < 6 || end > limit || depth > 4) return std::nullopt;
  std::size_t after_key = 0;
  const auto name = ascii_of_utf16(r, at + 6, end, after_key);
  if (!name) return std::nullopt;
  const std::size_t value = align4(after_key);
  // A text value's length counts 16-bit units and a binary one counts bytes: value_length 6 of
  // type 1 spans 12 bytes.
  const std::size_t value_bytes = type == 1 ? value_length * 2 : value_length;
  if (*name == key && type == 1) {
    std::size_t ignored = 0;
    return ascii_of_utf16(r, value, std::min(end, value + value_bytes), ignored);
  }
  // Children start on the four-byte boundary after the value, each after the previous on a
  // four-byte boundary; a zero length stops the walk, since it would never advance.
  for (std::size_t child = align4(value + value_bytes); child + 6 <= end;) {
    const std::size_t child_length = r.u16(child);
    if (child_length == 0) break;
    if (auto found = find_text(r, child, end, key, depth + 1)) return found;
    child = align4(child + child_length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pe_version_string(std::string_view pe, const std::string& key, std::string& problem) {
  Reader r{pe};
  problem = "not a Windows program";
  if (pe.substr(0, 2) != "MZ") return std::nullopt;
  // The offset of the PE signature sits at 0x3c in the MZ header.
  const std::size_t header = r.u32(0x3c);
  if (!r.ok || header > pe.size() || pe.substr(header, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  // The COFF header follows the 4-byte signature: section count at +6, optional header size at
  // +20, optional header at +24.
  const std::size_t sections = r.u16(header + 6), optional_size = r.u16(header + 20), optional = header + 24;
  const auto magic = r.u16(optional);
  // 0x10b marks a 32-bit optional header and 0x20b a 64-bit one; their data directories start at
  // 96 and 112 bytes, with the directory count just before them.
  if (magic != 0x10b && magic != 0x20b) return std::nullopt;
  const std::size_t directories = optional + (magic == 0x20b ? 112 : 96);
  const std::size_t directory_count = r.u32(optional + (magic == 0x20b ? 108 : 92));
  problem = "the Windows program has no version resource";
  // The resource table is data directory 2 and each directory is 8 bytes, so at least three must
  // be present.
  if (!r.ok || directory_count < 3) return std::nullopt;
  const std::uint32_t resources_rva = r.u32(directories + 2 * 8);
  if (resources_rva == 0) return std::nullopt;

  // Where a relative virtual address lies in the file, through the section that holds it.
  const auto file_offset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < sections; ++i) {
      const std::size_t s = optional + optional_size + i * 40;
      // Section headers are 40 bytes: virtual size at +8, address at +12, raw size at +16, raw
      // offset at +20; the larger size is used. A section at 0x3000 with raw offset 0x1200 puts
      // rva 0x3050 at file offset 0x1250.
      const std::uint32_t start = r.u32(s + 12), size = std::max(r.u32(s + 8), r.u32(s + 16)), raw = r.u32(s + 20);
      if (r.ok && rva >= start && rva - start < size) return raw + (rva - start);
    }
    return std::nullopt;
  };
  const auto root = file_offset(resources_rva);
  if (!root) return std::nullopt;
  // Three levels (type, name, language): RT_VERSION (16), then the first entry of each level below it.
  std::size_t dir = *root;
  std::uint32_t entry = 0;
  for (int level = 0; level < 3; ++level) {
    // A directory counts its named entries at +12 and its id entries at +14; all entries are 8
    // bytes each from +16.
    const std::size_t count = r.u16(dir + 12) + r.u16(dir + 14);
    std::optional<std::uint32_t> next;
    for (std::size_t i = 0; i < count && r.ok; ++i) {
      const std::size_t e = dir + 16 + i * 8;
      // At the type level only id 16 is taken, and named entries, which carry the top bit, never
      // match; below it the first entry is taken.
      if (level > 0 || r.u32(e) == 16) {
        next = r.u32(e + 4);
        break;
      }
    }
    if (!r.ok || !next) return std::nullopt;
    entry = *next;
    const bool subdirectory = (entry & 0x80000000u) != 0;
    // The top bit marks a subdirectory: the type and name levels must point to subdirectories, the
    // language level to a data entry.
    if (subdirectory != (level < 2)) return std::nullopt;
    // Entry offsets count from the start of the resource section, not the file.
    dir = *root + (entry & 0x7fffffffu);
  }
  const auto data = file_offset(r.u32(dir));
  const std::size_t size = r.u32(dir + 4);
  // Comparing size with what remains after *data avoids computing *data + size, which could
  // overflow.
  if (!r.ok || !data || *data > pe.size() || size > pe.size() - *data) return std::nullopt;
  // The block gets its own Reader, so offsets in the tree start at 0 and no read leaves the
  // resource.
  Reader block{pe.substr(*data, size)};
  auto text = find_text(block, 0, size, key, 0);
  problem = text ? "" : "the version resource has no " + key;
  return text;
}

BinaryVersion binary_version(const std::filesystem::path& file, std::string_view data) {
  BinaryVersion out;
  // A Windows program is only read, never run, so this path works on any host.
  if (data.substr(0, 2) == "MZ") {
    out.source = "version resource";
    if (auto v = pe_version_string(data, "ProductVersion", out.problem)) out.version = *v;
    return out;
  }
#ifndef _WIN32
  if (data.substr(0, 4) == "\x7f" "ELF") {
    out.source = "--version";
    // Run by absolute path from the temporary folder, with ten seconds to answer.
    const auto answer = service::ask_version(std::filesystem::absolute(file), std::filesystem::temp_directory_path(),
                                             std::chrono::seconds(10));
    if (answer.answered)
      out.version = answer.version;
    else
      out.problem = "it did not answer --version: " + answer.problem;
    return out;
  }
#else
  (void)file;  // a Linux program cannot be asked from Windows
#endif
  out.problem = "it cannot run here and is not a Windows program";
  return out;
}

}  // namespace updater::release
