#include "manifest_builder.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/file.h"
#include "platform/path_display.h"
#include "platform/sha256.h"

namespace manifest_builder {
namespace {

constexpr size_t kReadBlock = 1u << 20;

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

FileEntry hash_file(const std::filesystem::path& file, const std::string& relative_path, std::uint64_t chunk_size) {
    if (chunk_size == 0) throw std::invalid_argument("chunk size must be positive");
    namespace platform = updater::platform;
    std::string error;
    platform::File in = platform::File::open(file, platform::File::Mode::Read, error);
    if (!in.is_open()) throw std::runtime_error(updater::platform::path_display_text(file) + ": " + error);

    FileEntry entry;
    entry.path = relative_path;
    platform::Sha256 whole, chunk;
    std::vector<std::uint8_t> buf(static_cast<size_t>(std::min<std::uint64_t>(chunk_size, kReadBlock)));
    std::uint64_t in_chunk = 0;
    for (;;) {
        // Never read across a chunk boundary, so each block belongs to exactly one chunk.
        size_t want = static_cast<size_t>(std::min<std::uint64_t>(buf.size(), chunk_size - in_chunk));
        size_t got = 0;
        if (!in.read_some({buf.data(), want}, got, error)) throw std::runtime_error(updater::platform::path_display_text(file) + ": " + error);
        if (got == 0) break;
        whole.update({buf.data(), got});
        chunk.update({buf.data(), got});
        in_chunk += got;
        entry.size += got;
        if (in_chunk == chunk_size) {
            entry.chunks.push_back({entry.size - in_chunk, in_chunk, finish_hex(chunk)});
            in_chunk = 0;
        }
    }
    if (in_chunk > 0) entry.chunks.push_back({entry.size - in_chunk, in_chunk, finish_hex(chunk)});
    entry.hash = finish_hex(whole);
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
    std::vector<FileEntry> entries(files.size());
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            try {
                entries[i] = hash_file(options.root / updater::platform::path_from_utf8(files[i]), files[i], options.chunk_size);
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                next = files.size();
            }
        }
    };
    unsigned n = std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(files.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    return entries;
}

std::string url_path(const std::string& relative_path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : relative_path) {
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

nlohmann::ordered_json manifest_json(const Options& options, const std::vector<FileEntry>& files) {
    std::string base = options.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& f : files) {
        // A chunk's address is the file's own: the launcher asks for the chunk's bytes with a Range header.
        const std::string url = base + "/" + url_path(f.path);
        nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
        for (const auto& c : f.chunks)
            chunks.push_back({{"offset", c.offset}, {"size", c.size}, {"hash", c.hash}, {"url", url}});
        list.push_back({{"path", f.path}, {"hash", f.hash}, {"size", f.size}, {"downloadUrl", url}, {"chunks", chunks}});
    }
    return {{"version", options.version}, {"files", list}};
}

}  // namespace manifest_builder
