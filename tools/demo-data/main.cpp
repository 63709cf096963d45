// demo-data: writes two versions of a made-up game folder for the demo and the benchmarks. Everything is
// generated from fixed seeds, so two runs give the same bytes. Between the versions some files change in
// a few chunks (the launcher patches them with range requests), some change whole, some are added and
// some removed. Sizes are counted in blocks, the unit in which files change: 1 MiB normally, 64 KiB for
// the small data of the end-to-end tests, whose manifests are then cut into 64 KiB chunks to match.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Spec {
  std::string path;
  std::uint64_t size;
  std::uint64_t seed;
  std::vector<std::uint64_t> changed_blocks;  // blocks written from another seed in this version
};

constexpr std::uint64_t kMiB = 1u << 20;
constexpr std::uint64_t kSmallBlock = 64u << 10;

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Bytes of block `b` of a file with `seed`: the same block of the same seed is always the same.
void fill_block(std::vector<char>& buf, std::uint64_t seed, std::uint64_t block) {
  std::uint64_t state = seed * 1000003u + block;
  for (size_t i = 0; i + 8 <= buf.size(); i += 8) {
    std::uint64_t v = splitmix(state);
    std::memcpy(buf.data() + i, &v, 8);
  }
}

void write_spec(const fs::path& root, const Spec& s, std::uint64_t block) {
  fs::path file = root / s.path;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<char> buf(block);
  for (std::uint64_t b = 0; b * block < s.size; ++b) {
    bool changed = std::find(s.changed_blocks.begin(), s.changed_blocks.end(), b) != s.changed_blocks.end();
    fill_block(buf, changed ? s.seed + 7777 : s.seed, b);
    std::uint64_t n = std::min<std::uint64_t>(block, s.size - b * block);
    out.write(buf.data(), static_cast<std::streamsize>(n));
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_text(const fs::path& root, const std::string& rel, const std::string& text) {
  fs::create_directories((root / rel).parent_path());
  std::ofstream(root / rel, std::ios::binary | std::ios::trunc) << text;
}

const char* kSettingsIni =
    "[Video]\r\nFullScreen = 0\r\nRenderWid = 1280\r\nRenderHei = 720\r\nSight = 2\r\n\r\n"
    "[Effects]\r\nWaterEffect = 1\r\nSimpleTerrain = 0\r\nTreeDetail = 2\r\nGrassDetail = 2\r\nCloudDetail = 3\r\n";

// The first version: a few hundred files from a few bytes to `scale` times ~100 blocks.
std::vector<Spec> version_one(std::uint64_t scale, std::uint64_t block) {
  std::vector<Spec> v;
  std::uint64_t seed = 1;
  const char* dirs[] = {"Velquo/data/models", "Velquo/data/textures", "Velquo/interfaces", "Velquo/sfx", "Velquo/maps"};
  for (int i = 0; i < 240; ++i) {
    std::uint64_t size = (i % 7 == 0) ? static_cast<std::uint64_t>(i)
                                      : block / 2048 * static_cast<std::uint64_t>(1 + (i * 37) % 200);
    v.push_back({std::string(dirs[i % 5]) + "/item_" + std::to_string(i) + ".dat", size, seed++, {}});
  }
  for (std::uint64_t i = 0; i < 40; ++i)
    v.push_back({"Velquo/data/packs/pack_" + std::to_string(i) + ".pck", (i % 5 + 1) * block / 2 + block / 256 * i,
                 seed++, {}});
  v.push_back({"Velquo/data/world.pck", scale * 96 * block + 12345, seed++, {}});
  v.push_back({"Velquo/data/models.pck", scale * 64 * block + 777, seed++, {}});
  v.push_back({"Velquo/data/sounds.pck", scale * 40 * block, seed++, {}});
  v.push_back({"Velquo/x64/elementclient_64.dll", 3 * block + 99, seed++, {}});
  return v;
}

std::vector<Spec> version_two(std::vector<Spec> v, std::uint64_t block) {
  auto find = [&](const std::string& p) -> Spec& {
    for (auto& s : v)
      if (s.path == p) return s;
    throw std::logic_error("no " + p);
  };
  // A few chunks of the big packs change: patched in place.
  find("Velquo/data/world.pck").changed_blocks = {0, 17, 42};
  find("Velquo/data/models.pck").changed_blocks = {5};
  find("Velquo/data/packs/pack_3.pck").changed_blocks = {0};
  // Whole files change: downloaded again.
  find("Velquo/x64/elementclient_64.dll").seed += 500;
  find("Velquo/interfaces/item_2.dat").seed += 500;
  find("Velquo/data/packs/pack_9.pck").seed += 500;
  // A grown file: only the chunks past its old end are new.
  find("Velquo/data/sounds.pck").size += 3 * block;
  // Some go away, some arrive.
  std::erase_if(v,
                [](const Spec& s) { return s.path == "Velquo/sfx/item_3.dat" || s.path == "Velquo/maps/item_4.dat"; });
  v.push_back({"Velquo/data/packs/event_winter.pck", 6 * block + 3, 9001, {}});
  v.push_back({"Velquo/interfaces/new_icons.dat", 40000, 9002, {}});
  return v;
}

void write_version(const fs::path& root, const std::vector<Spec>& specs, const std::string& version,
                   const fs::path& client, std::uint64_t block) {
  fs::remove_all(root);
  for (const auto& s : specs) write_spec(root, s, block);
  write_text(root, "Velquo/userdata/systemsettings.ini", kSettingsIni);
  write_text(root, "Velquo/version.txt", "Velquo " + version + "\n");
  fs::path exe = root / "Velquo/x64/elementclient_64.exe";
  fs::create_directories(exe.parent_path());
  if (!client.empty()) {
    fs::copy_file(client, exe, fs::copy_options::overwrite_existing);
  } else {
    // Without the stand-in client program, a script that records how it was started.
    std::ofstream(exe) << "#!/bin/sh\n# Stand-in for the game client: records its arguments and folder.\n"
                          "{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; } > "
                          "\"${STAND_IN_RECORD:-launch-record.txt}\"\n"
                          "sleep \"${STAND_IN_STAY_SECONDS:-0}\"\n";
  }
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out;
  fs::path client;
  std::uint64_t scale = 1;
  std::uint64_t block = kMiB;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--small")
      block = kSmallBlock;
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--client" && i + 1 < argc)
      client = argv[++i];
    else if (a == "--scale" && i + 1 < argc) {
      std::string v = argv[++i];
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), scale);
      if (ec != std::errc() || p != v.data() + v.size() || scale == 0 || scale > 64) {
        std::cerr << "demo-data: --scale takes 1 to 64\n";
        return 2;
      }
    } else {
      std::cerr << "usage: demo-data --out DIR [--scale N] [--small] [--client STAND_IN_EXE]\n"
                   "  writes DIR/1.0.0 and DIR/1.1.0 (about 300 MiB each at scale 1)\n"
                   "  --small: 64 KiB blocks instead of 1 MiB (about 20 MiB each at scale 1); build its\n"
                   "           manifests with --chunk-size 64K so that a changed block is a changed chunk\n";
      return 2;
    }
  }
  if (out.empty()) {
    std::cerr << "demo-data: --out is required\n";
    return 2;
  }
  try {
    auto v1 = version_one(scale, block);
    write_version(out / "1.0.0", v1, "1.0.0", client, block);
    write_version(out / "1.1.0", version_two(v1, block), "1.1.0", client, block);
  } catch (const std::exception& e) {
    std::cerr << "demo-data: " << e.what() << "\n";
    return 1;
  }
  std::cout << "demo-data: wrote " << (out / "1.0.0").string() << " and " << (out / "1.1.0").string() << "\n";
  return 0;
}
