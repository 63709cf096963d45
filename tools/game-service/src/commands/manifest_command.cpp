// game-service manifest: publish a manifest file, show the current one.
#include <fstream>
#include <sstream>

#include "command_support.h"
#include "data_folder.h"
#include "manifest_files.h"
#include "manifest_store.h"
#include "manifest_validator.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service manifest publish FILE
       game-service manifest show [--body]

  publish  checks the manifest file (as made by manifest-builder) and makes it the current one; a running
           service answers GET /manifest with it at once. Every address must be under --file-hosts (when
           set), and each file the files folder serves must be there with its size.
  show     the current manifest's version, file count and when and from where it was published; --body
           prints the manifest itself
)";

int publish(Db& db, const Settings& settings, const std::string& file, CommandIo& io) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    io.err << "game-service manifest publish: cannot read " << file << "\n";
    return 1;
  }
  ManifestCheck check = validate_manifest(text.str());
  if (!check.ok) {
    io.err << "game-service manifest publish: " << check.error << "\n";
    return 1;
  }
  if (auto problem = check_manifest_files(text.str(), settings); !problem.empty()) {
    io.err << "game-service manifest publish: " << problem << "\n";
    return 1;
  }
  ManifestStore(db).publish(check.version, text.str(), "file:" + file, std::nullopt);
  io.out << "game-service: manifest " << check.version << " (" << check.file_count << " files) is current\n";
  return 0;
}

int show(Db& db, bool body, CommandIo& io) {
  auto guard = db.lock();
  auto q = db.prepare(
      "SELECT m.version, m.body, m.source_url, m.published_at, COALESCE(u.name, '') "
      "FROM manifests m LEFT JOIN users u ON u.id = m.published_by ORDER BY m.id DESC LIMIT 1");
  if (!q.step()) {
    io.err << "game-service manifest show: no manifest published yet\n";
    return 1;
  }
  if (body) {
    io.out << q.text(1) << "\n";
    return 0;
  }
  ManifestCheck check = validate_manifest(q.text(1));
  io.out << "version    " << q.text(0) << "\n"
         << "files      " << check.file_count << "\n"
         << "published  " << q.text(3) << (q.text(4).empty() ? "" : " by " + q.text(4)) << "\n"
         << "from       " << q.text(2) << "\n";
  return 0;
}

}  // namespace

int manifest_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  if (action == "publish") {
    const std::string file = take_word(args);
    if (file.empty()) return usage_error(io, "manifest publish", "give the manifest file");
    if (!no_leftovers(io, "manifest publish", args)) return 2;
    auto db = open_service_database(settings, io.err);
    return publish(*db, settings, file, io);
  }
  if (action == "show") {
    const bool body = take_flag(args, "--body");
    if (!no_leftovers(io, "manifest show", args)) return 2;
    auto db = open_service_database(settings, io.err);
    return show(*db, body, io);
  }
  return usage_error(io, "manifest", "give an action: publish or show");
}

}  // namespace game_service
