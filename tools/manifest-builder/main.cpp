// manifest-builder: writes the game-files manifest of a folder.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "manifest_builder.h"
#include "platform/path_display.h"
#include "platform/program_args.h"

namespace {

const char* kUsage = R"(usage: manifest-builder --root DIR --version VERSION --base-url URL [options]
  --out FILE          where to write the manifest (standard output when absent or "-")
  --chunk-size N      average chunk size in bytes, with an optional K, M or G suffix (1M); chunks are cut
                      by content, from a quarter of it to four times it
  --index-dir DIR     write each file's fine chunk index to DIR/<path>.cdcidx and name it in the manifest
  --index-base-url U  where DIR is served (URL when absent)
  --threads N         files hashed at once (the number of cores)
  --pretty            indent the JSON
Each file's downloadUrl, and each of its chunks' url, is URL/<path>; its index's url is U/<path>.cdcidx.
)";

// Reads a positive whole number with an optional single K, M or G suffix in either case, each a
// power of 1024: "4M" gives 4194304 and "10" gives 10. Anything after the digits other than one of
// those letters, or a zero, answers false and leaves `out` untouched.
bool parse_size(const std::string& text, std::uint64_t& out) {
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || p == text.data()) return false;
    std::string suffix(p, text.data() + text.size());
    std::uint64_t scale = suffix.empty() ? 1
                          : suffix == "K" || suffix == "k" ? 1u << 10
                          : suffix == "M" || suffix == "m" ? 1u << 20
                          : suffix == "G" || suffix == "g" ? 1u << 30
                                                           : 0;
    if (scale == 0 || n == 0) return false;
    out = n * scale;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    manifest_builder::Options options;
    // hardware_concurrency may answer 0 when it cannot tell, hence the floor of one worker;
    // --threads replaces this value.
    options.threads = std::max(1u, std::thread::hardware_concurrency());
    std::string out_path = "-";
    bool pretty = false;
    // UTF-8 arguments: on Windows argv holds the ANSI code page's rendering of them.
    const std::vector<std::string> args = updater::platform::program_arguments(argc, argv);
    namespace platform = updater::platform;
    const int count = static_cast<int>(args.size());
    for (int i = 1; i < count; ++i) {
        const std::string a = args[i];
        // Takes the next argument as this option's value and moves i past it, so it is not read
        // again as an option; a missing value ends the program with status 2, the same as any
        // other usage error.
        auto value = [&]() -> std::string {
            if (i + 1 >= count) {
                std::cerr << "manifest-builder: missing value for " << a << "\n";
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--root") options.root = platform::path_from_utf8(value());
        else if (a == "--version") options.version = value();
        else if (a == "--base-url") options.base_url = value();
        else if (a == "--out") out_path = value();
        else if (a == "--pretty") pretty = true;
        else if (a == "--index-dir") options.index_dir = platform::path_from_utf8(value());
        else if (a == "--index-base-url") options.index_base_url = value();
        else if (a == "--chunk-size") {
            if (!parse_size(value(), options.chunk_size)) {
                std::cerr << "manifest-builder: invalid chunk size\n";
                return 2;
            }
        } else if (a == "--threads") {
            std::uint64_t n = 0;
            // Uses the size parser, so a suffix is accepted too: "2" gives 2 workers, while "1K"
            // (1024) is above the limit of 256 and refused; zero is refused by parse_size.
            if (!parse_size(value(), n) || n > 256) {
                std::cerr << "manifest-builder: invalid thread count\n";
                return 2;
            }
            options.threads = static_cast<unsigned>(n);
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "manifest-builder: unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    // Root, version and base URL have no defaults; without any of them the usage text goes to the
    // error stream with status 2.
    if (options.root.empty() || options.version.empty() || options.base_url.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (!options.index_dir.empty()) {
        // Indexes written under the root would be listed as game files by the next build.
        const auto inside = std::filesystem::weakly_canonical(options.index_dir).lexically_relative(std::filesystem::weakly_canonical(options.root));
        if (!inside.empty() && *inside.begin() != "..") {
            std::cerr << "manifest-builder: --index-dir must be outside --root\n";
            return 2;
        }
    }
    // The filesystem calls below, the directory walk included, throw on failure; each such failure
    // is reported by the catch at the end with status 1.
    try {
        if (!std::filesystem::is_directory(options.root)) {
            std::cerr << "manifest-builder: not a folder: " << platform::path_display_text(options.root) << "\n";
            return 1;
        }
        // Listing, hashing (indexes built in memory), writing the index files and rendering run in
        // this order, so no manifest is written when an index file could not be.
        auto files = manifest_builder::list_files(options.root);
        auto entries = manifest_builder::hash_files(options, files);
        if (!options.index_dir.empty()) manifest_builder::write_indexes(options, entries);
        // dump(-1) gives compact JSON on one line and dump(2) indents by two spaces; a newline
        // ends the text either way.
        std::string text = manifest_builder::manifest_json(options, entries).dump(pretty ? 2 : -1) + "\n";
        if (out_path == "-") {
            std::cout << text;
            return std::cout.good() ? 0 : 1;
        }
        // Written beside the target and renamed over it, so a reader never sees half a manifest.
        const std::filesystem::path out = platform::path_from_utf8(out_path);
        std::filesystem::path tmp = out;
        // The temporary name is the target's with ".tmp" appended, e.g. manifest.json.tmp, so it
        // lies in the same folder as the target.
        tmp += platform::path_from_utf8(".tmp");
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f << text;
            f.flush();
            // Checked after the flush so a failure still held in the buffer is seen before the
            // rename; the partial temporary file is then removed.
            if (!f) {
                std::cerr << "manifest-builder: cannot write " << platform::path_display_text(tmp) << "\n";
                std::filesystem::remove(tmp);
                return 1;
            }
        }
        // A failing rename throws std::filesystem::filesystem_error, which the catch below reports
        // with status 1.
        std::filesystem::rename(tmp, out);
        // Reported only once the rename has succeeded; the count includes empty files, which are
        // listed like any other.
        std::cerr << "manifest-builder: " << entries.size() << " files, version " << options.version << " -> "
                  << platform::path_display_text(out) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "manifest-builder: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
