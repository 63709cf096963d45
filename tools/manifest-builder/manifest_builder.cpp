/*
 * Turns a folder into manifest data in four stages that main calls in order: list_files collects
 * sorted relative paths, hash_files hashes them on a pool of threads through hash_file,
 * write_indexes stores any fine chunk indexes, and manifest_json renders the result. hash_file
 * reads each file once through a content-defined cutter, feeding the same bytes to a whole-file
 * digest, a per-chunk digest and, when indexes are wanted, the fine chunk list. The chunk bounds
 * come from coarse_params, computed once per run and shared by every file. Paths stay
 * '/'-separated UTF-8 strings throughout and become system paths only when a file is opened or
 * written.
 */
#include "manifest_builder.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <fstream>
#include <thread>

#include "patch/matching/cdc.h"

#include "platform/file.h"
#include "platform/path_display.h"
#include "platform/sha256.h"

namespace manifest_builder {
namespace {

// Lowercase hex of the finished digest, two characters per byte, high nibble first: a byte 0x3f
// becomes "3f".
std::string finish_hex(updater::platform::Sha256& digest) {
    const auto md = digest.finish();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(md.size() * 2, '0');
    for (size_t i = 0; i < md.size(); ++i) {
        out[2 * i] = kHex[md[i] >> 4];
        out[2 * i + 1] = kHex[md[i] & 15];
    }
    return out;
}

}  // namespace

updater::patch::CdcParams coarse_params(std::uint64_t chunk_size) {
    std::uint64_t avg = 256;
    while (avg * 2 <= chunk_size && avg < (1ull << 30)) avg *= 2;
    return {static_cast<std::uint32_t>(avg / 4 < 64 ? 64 : avg / 4), static_cast<std::uint32_t>(avg), static_cast<std::uint32_t>(avg * 4)};
}

FileEntry hash_file(const std::filesystem::path& file, const std::string& relative_path, const updater::patch::CdcParams& coarse,
                    bool with_index) {
    namespace platform = updater::platform;
    namespace patch = updater::patch;
    std::string error;
    platform::File in = platform::File::open(file, platform::File::Mode::Read, error);
    std::uint64_t length = 0;
    if (!in.is_open() || !in.length(length, error)) throw std::runtime_error(platform::path_display_text(file) + ": " + error);

    FileEntry entry;
    entry.path = relative_path;
    platform::Sha256 whole, chunk;
    std::vector<std::vector<patch::FineChunk>> parts;
    const patch::CdcParams fine_params = patch::fine_params_for(coarse);
    const patch::TwoLevelCut two(coarse, fine_params);
    std::vector<std::uint32_t> fine_lengths;
    // The cutter hands out coarse chunks of at most coarse.max bytes; its callback is handed
    // fine_lengths, which fine_chunks reads for the same bytes before the next call to next.
    patch::FileCutter cutter(in, length, coarse.max, [&](std::span<const std::uint8_t> data) { return two(data, fine_lengths); });
    for (;;) {
        std::span<const std::uint8_t> bytes;
        if (!cutter.next(bytes, error)) throw std::runtime_error(platform::path_display_text(file) + ": " + error);
        // An empty span marks the end of the file; an empty file yields no chunks, size 0 and the
        // digest of no bytes.
        if (bytes.empty()) break;
        whole.update(bytes);
        chunk.update(bytes);
        // Each chunk records the offset the cutter reports, its length and the hex digest finished
        // for its bytes.
        entry.chunks.push_back({cutter.offset(), bytes.size(), finish_hex(chunk)});
        if (with_index) parts.push_back(patch::fine_chunks(bytes, fine_lengths));
        entry.size += bytes.size();
    }
    entry.hash = finish_hex(whole);
    // Empty files get no index; write_indexes and manifest_json both skip an entry whose index is
    // empty.
    if (with_index && entry.size > 0) {
        entry.index = patch::encode_index(entry.size, coarse, fine_params, parts);
        platform::Sha256 digest;
        digest.update(entry.index);
        entry.index_hash = finish_hex(digest);
    }
    return entry;
}

std::vector<std::string> list_files(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        if (!it->is_regular_file()) continue;
        // UTF-8 with '/' between the parts, whatever the system's own form of the path.
        std::string relative = updater::platform::path_to_utf8(it->path().lexically_relative(root));
        if constexpr (std::filesystem::path::preferred_separator == '\\') std::replace(relative.begin(), relative.end(), '\\', '/');
        out.push_back(std::move(relative));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<FileEntry> hash_files(const Options& options, const std::vector<std::string>& files) {
    // Sized up front so each worker writes only its own slot i, which keeps the listed order
    // without locking the results.
    std::vector<FileEntry> entries(files.size());
    const updater::patch::CdcParams coarse = coarse_params(options.chunk_size);
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        // Each pass claims the next index with an atomic increment, so every file is hashed by
        // exactly one worker.
        for (size_t i = next++; i < files.size(); i = next++) {
            try {
                entries[i] = hash_file(options.root / updater::platform::path_from_utf8(files[i]), files[i], coarse,
                                       !options.index_dir.empty());
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                // Only the first exception is kept; moving the counter to the end stops every
                // worker from claiming another file, while files already started still finish.
                next = files.size();
            }
        }
    };
    // No more workers than files and at least one: 8 threads over 3 files give 3 workers, two new
    // threads plus the calling thread, which runs work itself below.
    unsigned n = std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(files.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    // Rethrown only after every thread has joined, since the threads use this function's locals by
    // reference.
    if (failure) std::rethrow_exception(failure);
    return entries;
}

std::string url_path(const std::string& relative_path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : relative_path) {
        // Letters, digits, '-', '.', '_', '~' and '/' pass unchanged; every other byte becomes %XX
        // in uppercase hex, so a UTF-8 "é" (two bytes) becomes "%C3%A9".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void write_indexes(const Options& options, const std::vector<FileEntry>& files) {
    namespace platform = updater::platform;
    for (const auto& f : files) {
        // Entries without an index, empty files among them, are skipped.
        if (f.index.empty()) continue;
        const std::filesystem::path out = options.index_dir / platform::path_from_utf8(f.path + kIndexSuffix);
        // The index mirrors the file's folders under index_dir, e.g. maps/a.pak goes to
        // <index_dir>/maps/a.pak.cdcidx.
        std::filesystem::create_directories(out.parent_path());
        std::filesystem::path tmp = out;
        tmp += platform::path_from_utf8(".tmp");
        {
            std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(f.index.data()), static_cast<std::streamsize>(f.index.size()));
            file.flush();
            if (!file) throw std::runtime_error("cannot write " + platform::path_display_text(tmp));
        }
        // Renamed only after the stream was flushed and checked; a failed write throws before this
        // point and leaves any earlier index file at `out` as it was.
        std::filesystem::rename(tmp, out);
    }
}

nlohmann::ordered_json manifest_json(const Options& options, const std::vector<FileEntry>& files) {
    std::string base = options.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Indexes are served from the base URL unless --index-base-url names another address.
    std::string index_base = options.index_base_url.empty() ? base : options.index_base_url;
    while (!index_base.empty() && index_base.back() == '/') index_base.pop_back();
    // ordered_json keeps members in insertion order, so every entry lists path, hash, size,
    // downloadUrl and chunks in that order.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& f : files) {
        // A chunk's address is the file's own: the launcher asks for the chunk's bytes with a Range header.
        const std::string url = base + "/" + url_path(f.path);
        nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
        for (const auto& c : f.chunks)
            chunks.push_back({{"offset", c.offset}, {"size", c.size}, {"hash", c.hash}, {"url", url}});
        nlohmann::ordered_json entry = {{"path", f.path}, {"hash", f.hash}, {"size", f.size}, {"downloadUrl", url}, {"chunks", chunks}};
        // An extra member: launchers that know no index ignore it, and the manifest's signature covers it.
        if (!f.index.empty()) {
            entry["index"] = {{"url", index_base + "/" + url_path(f.path + kIndexSuffix)}, {"size", f.index.size()}, {"hash", f.index_hash}};
        }
        list.push_back(std::move(entry));
    }
    return {{"version", options.version}, {"files", list}};
}

}  // namespace manifest_builder
