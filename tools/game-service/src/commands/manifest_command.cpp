// game-service manifest: publish a manifest file, show the current one.
#include <fstream>
#include <sstream>

#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "manifests/manifest_signature_check.h"
#include "manifests/manifest_files.h"
#include "stores/manifest_store.h"
#include "manifests/manifest_validator.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service manifest publish FILE [--signature SIG]
       game-service manifest show [--body]

  publish  checks the manifest file (as made by manifest-builder) and makes it the current one; a running
           service answers GET /manifest with it at once. Its signature (updater-release manifest-sign)
           is SIG, or FILE.minisig when that exists; with --manifest-pubkey set, a manifest is published
           only when that key verifies its signature.
           Every address must be under --file-hosts (when set), and each file the files folder serves
           must be there with its size.
  show     the current manifest's version, file count and when and from where it was published; --body
           prints the manifest itself
)";

// Reads the whole file as bytes. The result is the state of `in`: the constructor marks it failed
// when the file cannot be opened, and copying through its buffer into `text` leaves that state
// unchanged. An empty file that opens counts as read, with empty text.
bool read_text(const std::string& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return static_cast<bool>(in);
}

// The checks run in order: read, validate the manifest, check its files against the settings, then
// find and check the signature. Any failure returns 1 before the store is touched, so a rejected
// manifest never becomes current.
int publish(const Settings& settings, Database& db, const std::string& file, std::string signature_file, CommandIo& io) {
  std::string text, signature;
  if (!read_text(file, text)) {
    io.err << "game-service manifest publish: cannot read " << file << "\n";
    return 1;
  }
  ManifestCheck check = validate_manifest(text);
  if (!check.ok) {
    io.err << "game-service manifest publish: " << check.error << "\n";
    return 1;
  }
  if (auto problem = check_manifest_files(text, settings); !problem.empty()) {
    io.err << "game-service manifest publish: " << problem << "\n";
    return 1;
  }
  // Only a signature named with --signature has to exist. The default FILE.minisig may be missing.
  const bool named = !signature_file.empty();
  if (!named) signature_file = file + ".minisig";
  if (!read_text(signature_file, signature)) {
    if (named) {
      io.err << "game-service manifest publish: cannot read " << signature_file << "\n";
      return 1;
    }
    // A missing default signature counts as none. The empty text goes on to
    // check_publish_signature, together with the not-found wording it can report.
    signature.clear();
  }
  ManifestStore store(db);
  SignatureCheck signed_check = check_publish_signature(settings.manifest_key, text, check.version, signature,
                                                        signature_file + " não existe", store.current().get());
  if (!signed_check.ok) {
    io.err << "game-service manifest publish: " << signed_check.error << "\n";
    return 1;
  }
  // The stored signature is the one the check returned, not the raw file text. The source is
  // recorded as "file:" plus the path given, and no publishing user is recorded.
  store.publish(check.version, text, signed_check.signature, "file:" + file, std::nullopt);
  io.out << "game-service: manifest " << check.version << " (" << check.file_count << " files, "
         << (signed_check.signature.empty() ? "unsigned" : "signed") << ") is current\n";
  return 0;
}

// Reads the newest manifest row (highest id) directly. The LEFT JOIN keeps a manifest that has no
// publishing user, and then the name comes back empty and the "by" part is left out.
int show(Database& db, bool body, CommandIo& io) {
  auto c = db.lease();
  auto q = c->prepare(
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
  // The file count is not stored, so it is worked out again by validating the stored body.
  ManifestCheck check = validate_manifest(q.text(1));
  io.out << "version    " << q.text(0) << "\n"
         << "files      " << check.file_count << "\n"
         << "published  " << q.text(3) << (q.text(4).empty() ? "" : " by " + q.text(4)) << "\n"
         << "from       " << q.text(2) << "\n";
  return 0;
}

}  // namespace

// Options are taken before the word, because take_word would otherwise take an option's value as
// the file. The database is opened only once the arguments have passed.
int manifest_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  if (action == "publish") {
    const std::string signature = take_option(args, "--signature").value_or("");
    const std::string file = take_word(args);
    if (file.empty()) return usage_error(io, "manifest publish", "give the manifest file");
    if (!no_leftovers(io, "manifest publish", args)) return 2;
    auto db = open_service_database(settings, io.err);
    return publish(settings, *db, file, signature, io);
  }
  if (action == "show") {
    const bool body = take_flag(args, "--body");
    if (!no_leftovers(io, "manifest show", args)) return 2;
    auto db = open_service_database(settings, io.err);
    return show(*db, body, io);
  }
  // Reached both with no action and with an unknown one.
  return usage_error(io, "manifest", "give an action: publish or show");
}

}  // namespace game_service
