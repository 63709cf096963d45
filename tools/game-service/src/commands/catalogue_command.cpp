// game-service catalogue: export the store's catalogue to a JSON file, import it back.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "stores/catalogue.h"
#include "commands/command_support.h"
#include "storage/data_folder.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service catalogue export FILE|-
       game-service catalogue import FILE

The store's catalogue as one JSON file: "packages" (cash packages), "spinPackages", "gateways",
"coupons", "wheelRarities" and "wheelPrizes". Export it, edit it, import it.

  export  writes every section, switched-off rows included ("-": standard output)
  import  checks the whole file, then applies it in one transaction: a file with any error changes
          nothing, and every error is listed with its place (coupons[2].discount: ...)

On import, each section present lists that whole section: its rows are created or updated by id, and
rows of the section that the file leaves out are switched off ("active": false), never deleted, because
orders and prizes already won point at them. Sections left out of the file are left alone.

Money is in centavos (1999 = R$ 19.99); coupon rates in hundredths of a percent (1000 = 10 %); dates are
UTC like 2026-01-31T23:59:59.999Z or empty; a gateway's "kind" is "pix" or "redirect", and a redirect
gateway's "paymentUrl" is its payment page with {order} and {amount} filled in per order.
)";

// The whole file or nothing: written beside the target, synced, then renamed over it.
std::string write_file_atomically(const std::string& path, const std::string& text) {
  // The process id in the name keeps two processes that write the same target from sharing one
  // partial file: "cat.json" becomes "cat.json.partial-4242".
  const std::string partial = path + ".partial-" + std::to_string(::getpid());
  // O_TRUNC clears a partial file left by an earlier run with the same process id; the 0644 mode
  // is still narrowed by the umask.
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + partial;
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`; a negative result
    // stops it, and the short count then fails the whole write.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) break;
    done += static_cast<size_t>(n);
  }
  // fsync runs before the rename, so the name never points at bytes that are not yet on disk.
  bool ok = done == text.size() && ::fsync(fd) == 0;
  // close comes first in the expression, so the descriptor is always closed, even after a failed
  // write or fsync.
  ok = ::close(fd) == 0 && ok;
  // On any failure the partial file is removed and the target keeps its old content.
  if (!ok || ::rename(partial.c_str(), path.c_str()) != 0) {
    ::unlink(partial.c_str());
    return "cannot write " + path;
  }
  return {};
}

}  // namespace

// The action must be the very first argument and must not start with "-"; the file is the next
// argument that does not start with "--", and "-" counts as one.
int catalogue_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  const std::string file = take_word(args);
  if (action != "export" && action != "import") return usage_error(io, "catalogue", "give an action: export or import");
  if (file.empty()) return usage_error(io, "catalogue " + action, "give the file");
  if (!no_leftovers(io, "catalogue " + action, args)) return 2;

  if (action == "export") {
    auto db = open_service_database(settings, io.err);
    const std::string text = export_catalogue(*db).dump(2) + "\n";
    // "-" sends the JSON to standard output, and no file is written.
    if (file == "-") {
      io.out << text;
      return 0;
    }
    if (auto err = write_file_atomically(file, text); !err.empty()) {
      io.err << "game-service catalogue export: " << err << "\n";
      return 1;
    }
    io.out << "game-service: catalogue written to " << file << "\n";
    return 0;
  }

  // The whole file is read into memory before parsing; a file that cannot be opened leaves `in`
  // failed, which returns 1.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    io.err << "game-service catalogue import: cannot read " << file << "\n";
    return 1;
  }
  // With exceptions off, malformed JSON comes back as a discarded value instead of throwing, so it
  // gets its own message and exit 1.
  auto document = nlohmann::json::parse(text.str(), nullptr, false);
  if (document.is_discarded()) {
    io.err << "game-service catalogue import: " << file << " is not valid JSON; nothing changed\n";
    return 1;
  }
  auto db = open_service_database(settings, io.err);
  // An empty error list means the import was applied; otherwise each error is printed with its
  // place and the count follows.
  auto errors = import_catalogue(*db, document);
  if (!errors.empty()) {
    for (const auto& e : errors) io.err << "game-service catalogue import: " << e << "\n";
    io.err << "game-service catalogue import: " << errors.size() << " error(s); nothing changed\n";
    return 1;
  }
  io.out << "game-service: catalogue imported from " << file << "\n";
  return 0;
}

}  // namespace game_service
