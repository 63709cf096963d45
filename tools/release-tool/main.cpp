// updater-release: the operator's tool for launcher releases and game-manifest signatures. Keys and
// signatures are in the minisign formats, so the standard minisign program can make and check them too;
// release records are what the launcher update endpoint serves (docs/releases.md).
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "binary_version.h"
#include "host/update_check.h"
#include "launcher_settings.h"
#include "passphrase.h"
#include "platform/file.h"
#include "platform/new_file.h"
#include "platform/path_display.h"
#include "platform/program_args.h"
#include "release_record.h"
#include "signing/manifest_signature.h"
#include "signing/minisign.h"
#include "signing/release_comment.h"

namespace {

namespace fs = std::filesystem;
namespace sg = updater::signing;
using json = nlohmann::json;
namespace rel = updater::release;

// help prints this to standard output, and usage_error prints it to standard error after its
// message. A new command or option needs a line here as well as in its parse_args lists.
constexpr const char* kUsage = R"(usage: updater-release <command> [options] [arguments]

Commands:
  keygen [--manifest] [--unencrypted] [--passphrase-file F] PUBLIC_KEY SECRET_KEY
      Makes a key pair. The secret key is encrypted with a passphrase, as minisign does, unless
      --unencrypted (for CI only). Prints the UPDATER_UPDATE_PUBKEY build setting, or with --manifest
      (a key pair for game manifests) UPDATER_MANIFEST_PUBKEY. Never replaces a file.
  sign [--version V --platform P] [--passphrase-file F] SECRET_KEY FILE [TRUSTED_COMMENT]
      Writes FILE.sig. With --version and --platform the trusted comment names them, which the
      launcher's sidecar requires of a release.
  publish --key SECRET_KEY --version V --platform P --url URL --out RECORD
          (--settings OPERATOR_JSON | --api-base URL) [--allow-development-build]
          [--notes TEXT | --notes-file F] [--pub-date RFC3339] [--passphrase-file F] FILE
      Signs FILE for version V and platform P (FILE.sig), writes the release record RECORD that the
      update endpoint serves for P, and checks that record, file and signature agree. FILE must be a
      launcher of version V whose compiled-in settings carry the public half of SECRET_KEY as its update
      key and the API base URL (or the apiBase of the operator's settings file): a launcher without
      them would refuse every later update, or talk to another service, once players have it. Its
      version and settings are its answer to --version [--verbose] on Linux, the values of its version
      resource for a Windows program. A development build (settings from the environment) is refused
      unless --allow-development-build (for tests).
  manifest-sign --serial N --expires TIME [--passphrase-file F] SECRET_KEY MANIFEST
      Writes MANIFEST.minisig for a game-files manifest (as manifest-builder writes it). Its trusted
      comment "manifest version:V serial:N expires:TIME" names the manifest's own version; N must be
      higher than the serial of every manifest signed before; TIME is YYYY-MM-DDTHH:MM:SSZ (UTC) or a
      number of days from now ("90d"). Launchers refuse the manifest after TIME.
  check --pubkey PUBLIC_KEY --platform P (--settings OPERATOR_JSON | --api-base URL)
        [--allow-development-build] RECORD FILE
      Checks that a release record, the release file and its signature agree, and that the file is the
      record's version with PUBLIC_KEY and the API base compiled in (as publish checks it).
  settings FILE
      Prints the settings a launcher program carries, as publish and check read them: the API base, the
      update public key (with its key id) and whether it takes settings from the environment.
  verify PUBLIC_KEY FILE [SIGNATURE]
      Checks a signature (FILE.sig by default) and prints its trusted comment.
  pubkey-setting PUBLIC_KEY
      Prints the UPDATER_UPDATE_PUBKEY build setting of a public key.
  help, --help, -h
      Prints this text.

Platforms: linux-x86_64, windows-x86_64. Versions: major.minor.patch (semantic versioning).
The passphrase comes from UPDATER_RELEASE_KEY_PASSWORD (UPDATER_MANIFEST_KEY_PASSWORD for keygen
--manifest and manifest-sign), from --passphrase-file (its first line), from standard input when it
is not a terminal (its first line; for keygen a second line, if any, must agree), or from the
terminal, without echo. Neither the passphrase nor the secret key is ever printed.
Exit status: 0 on success, 1 on failure, 2 on a wrong command line.
)";

// read_passphrase tries these first when no --passphrase-file is given. keygen picks one by
// --manifest, sign and publish keep the PassphraseSource default, and manifest-sign names the
// manifest one.
constexpr const char* kReleasePassphrase = "UPDATER_RELEASE_KEY_PASSWORD";
constexpr const char* kManifestPassphrase = "UPDATER_MANIFEST_KEY_PASSWORD";

// Status 2 marks a wrong command line, set apart from fail's 1 for work that failed. The whole
// usage text follows the message.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "updater-release: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "updater-release: %s\n", message.c_str());
  return 1;
}

// Paths arrive as UTF-8 arguments (platform::program_arguments) and are printed as UTF-8.
using Argv = std::vector<std::string>;
fs::path as_path(const std::string& text) {
  return updater::platform::path_from_utf8(text);
}
std::string path_text(const fs::path& p) {
  return updater::platform::path_display_text(p);
}
// This appends to the whole name instead of replacing the extension: launcher.exe becomes
// launcher.exe.sig, and manifest.json becomes manifest.json.minisig.
fs::path with_suffix(fs::path p, const char* suffix) {
  p += as_path(suffix);
  return p;
}

// Options (--name value, or --flag) and the remaining arguments, in order.
struct Args {
  // Option names are stored without the dashes. A repeated option keeps its last value, since both
  // branches of parse_args overwrite.
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  // This is set on an unknown option or a valued option with nothing after it. Parsing goes on, so
  // only the last message is kept; every command tests it first.
  std::string error;
  // This returns "" both for an absent option and for one given an empty value, so a command
  // testing get(...).empty() treats --url "" as missing.
  std::string get(const std::string& name) const {
    const auto it = options.find(name);
    return it == options.end() ? "" : it->second;
  }
  bool has(const std::string& name) const { return options.count(name) != 0; }
};

// Reading starts at `first`; 2 skips the program and the command. A `valued` option takes the next
// argument, a flag takes none, and any other name starting with -- is an error.
Args parse_args(const Argv& argv, int first, const std::vector<std::string>& valued, const std::vector<std::string>& flags) {
  Args a;
  const int argc = static_cast<int>(argv.size());
  for (int i = first; i < argc; ++i) {
    const std::string& arg = argv[i];
    // Short options such as -h and a bare -- are positional. Options after a bare -- are still
    // parsed as options.
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      a.positional.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(2);
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      // A string made whole and moved in: GCC 12's optimiser reports a false overlap (-Wrestrict) in
      // Release for assigning the literal in place.
      a.options.insert_or_assign(name, std::string("1"));
    } else if (std::find(valued.begin(), valued.end(), name) != valued.end() && i + 1 < argc) {
      // The next argument is taken as the value even when it starts with --, so "--notes --help"
      // sets the notes to --help. A valued option at the very end goes to the error branch.
      a.options[name] = argv[++i];
    } else {
      a.error = "unknown option or missing value: " + arg;
    }
  }
  return a;
}

// Binary mode keeps the bytes that are signed and version-read exactly as on disk, with no newline
// translation on Windows. The error text is errno's from the failed open.
bool read_file(const fs::path& path, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path_text(path) + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream ss;
  // An empty file gives empty `out` and still returns true; publish refuses that case itself.
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Writes `content` to `path`: a new file only (an existing key is never replaced; `owner_only` keeps
// others from reading it), or, with `replace`, through a neighbour file renamed over it, so no reader
// ever sees half of it.
bool write_file(const fs::path& path, const std::string& content, bool owner_only, bool replace, std::string& error) {
  // Only keygen writes without `replace`, so key files are never overwritten. Signatures and
  // records are always replaced whole.
  const bool ok = replace ? updater::platform::replace_file(path, content, error)
                          : updater::platform::write_new_file(path, content, owner_only, error);
  if (!ok) error = path_text(path) + ": " + error;
  return ok;
}

// A passphrase is asked for only when the file says the key is encrypted, so an --unencrypted key
// signs without any prompt.
std::optional<sg::SecretKey> load_secret_key(const fs::path& path, const rel::PassphraseSource& source, std::string& error) {
  std::string text;
  if (!read_file(path, text, error)) return std::nullopt;
  std::string pass, ignored;
  // A key without a passphrase needs none.
  if (sg::secret_key_is_encrypted(text)) {
    const auto typed = rel::read_passphrase(source, error);
    if (!typed) return std::nullopt;
    pass = *typed;
  }
  // The parser's message is dropped. The reply depends on whether a passphrase was tried, because
  // a wrong passphrase and a damaged file look the same here.
  auto key = sg::parse_secret_key(text, pass, ignored);
  if (!key) error = path_text(path) + (pass.empty() ? ": not a minisign secret key" : ": wrong passphrase, or not a minisign secret key");
  return key;
}

std::optional<sg::PublicKey> load_public_key(const fs::path& path, std::string& error) {
  std::string text;
  if (!read_file(path, text, error)) return std::nullopt;
  auto key = sg::parse_public_key(text, error);
  if (!key) error = path_text(path) + ": not a minisign public key";
  return key;
}

// The public half of a secret key (libsodium's Ed25519 secret key ends with it).
sg::PublicKey public_half(const sg::SecretKey& secret) {
  sg::PublicKey key;
  key.id = secret.id;
  // Bytes 32 to the end of the secret key are its public key, and the id is copied across. The
  // result compares equal to the matching public key file in check_record and
  // check_launcher_settings.
  std::copy(secret.key.begin() + 32, secret.key.end(), key.key.begin());
  return key;
}

// An empty result means both values are acceptable. Every check_ helper here, rel::check_record
// and sg::verify share this empty-is-success rule.
std::string check_version_and_platform(const std::string& version, const std::string& platform) {
  if (!updater::update_check::parse_semver(version)) return "--version must be a semantic version such as 0.7.0, not '" + version + "'";
  if (!rel::is_known_platform(platform)) return "--platform must be linux-x86_64 or windows-x86_64, not '" + platform + "'";
  return "";
}

// A release that says it is another version than announced would be refused by every player's sidecar
// after the download. Only a launcher program is published, so a file that cannot be asked (another
// system's program, a script) is refused as well as one that gives no clear answer.
std::string check_binary_version(const fs::path& file, const std::string& data, const std::string& version) {
  const auto found = rel::binary_version(file, data);
  // An empty source means the file could not be asked at all; an empty version means it was asked
  // but gave no usable answer. Both cases refuse the file.
  if (found.source.empty()) return path_text(file) + ": cannot tell its version: " + found.problem;
  if (found.version.empty()) return path_text(file) + ": cannot tell its version (" + found.source + "): " + found.problem;
  // The versions are compared as text, so a file answering 0.7 is refused for --version 0.7.0.
  if (found.version != version)
    return path_text(file) + " is version " + found.version + " (its " + found.source + "), not " + version;
  return "";
}

constexpr const char* kNameTheApiBase = "give the API base the launcher must carry: --settings OPERATOR_JSON or --api-base URL (one of them)";

// The API base the operator names for their launchers: --api-base, or apiBase of their settings file.
std::optional<std::string> named_api_base(const Args& a, std::string& error) {
  // Callers have already made sure exactly one of the two options is given. Of a settings file,
  // only its apiBase string is used.
  if (a.has("api-base")) return a.get("api-base");
  std::string text;
  if (!read_file(as_path(a.get("settings")), text, error)) return std::nullopt;
  // The JSON is parsed without exceptions. Malformed text becomes a discarded value, which is not
  // an object and gets the same message as a file with no string apiBase.
  const json settings = json::parse(text, nullptr, false);
  if (!settings.is_object() || !settings.contains("apiBase") || !settings["apiBase"].is_string()) {
    error = a.get("settings") + ": not an operator's settings file with an apiBase";
    return std::nullopt;
  }
  return settings["apiBase"].get<std::string>();
}

// This trimming is used only to compare API bases. A base ending in any number of slashes equals
// the same base with none, and all else must match as text.
std::string without_trailing_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A release that players' launchers install and then run for good: it must carry the key its own
// release is signed with (or it refuses every later update: players would reinstall by hand) and the
// operator's API base (or it talks to another service, the default one on 127.0.0.1 among them).
std::string check_launcher_settings(const fs::path& file, const std::string& data, const sg::PublicKey& release_key,
                                    const std::string& api_base, bool allow_development) {
  // The checks run in order and the first failure wins: readable settings, not a development build
  // (unless allowed), a key present, a key that parses, the release key itself, then the API base.
  const auto found = rel::launcher_settings(file, data);
  const std::string name = path_text(file);
  if (!found.read) return name + ": cannot read the settings it was built with (" + found.source + "): " + found.problem;
  if (found.from_environment && !allow_development) {
    return name + " is a development build (it takes its settings from the environment); players get a Release build "
                  "(scripts/package.sh --settings)";
  }
  if (found.update_public_key.empty()) {
    return name + " carries no update public key: once installed it would refuse every later update. Build it with the "
                  "operator's settings (updatePublicKey; scripts/package.sh --settings), e.g. build-operator/src/updater";
  }
  std::string error;
  const auto carried = sg::parse_public_key(found.update_public_key, error);
  if (!carried) return name + ": its update public key cannot be read";
  // Both the id and the key bytes must match, so the same bytes under another id are refused too.
  if (carried->id != release_key.id || carried->key != release_key.key) {
    return name + " carries the update key " + sg::key_id_text(carried->id) + ", not " + sg::key_id_text(release_key.id) +
           ", the key of this release: once installed it would refuse every later update";
  }
  if (without_trailing_slash(found.api_base) != without_trailing_slash(api_base)) {
    return name + " talks to the API base " + found.api_base + ", not " + api_base + " (its " + found.source + ")";
  }
  return "";
}

// With --manifest only the passphrase variable and the printed setting name differ; the key pair
// is made the same way.
int keygen(const Argv& argv) {
  const Args a = parse_args(argv, 2, {"passphrase-file"}, {"unencrypted", "manifest"});
  const bool manifest = a.has("manifest");
  if (!a.error.empty() || a.positional.size() != 2) return usage_error(a.error.empty() ? "keygen takes PUBLIC_KEY SECRET_KEY" : a.error);
  const fs::path pub_path = as_path(a.positional[0]), sec_path = as_path(a.positional[1]);
  // This is checked before the passphrase prompt, so a refused run asks for nothing.
  // write_new_file still refuses a file that appears in between.
  if (fs::exists(pub_path) || fs::exists(sec_path)) return fail("a key file already exists; nothing was changed");
  std::string pass, error;
  if (!a.has("unencrypted")) {
    // Confirmation is on: the passphrase is typed twice at a terminal, and a second piped line, if
    // present, must agree.
    const auto typed = rel::read_passphrase({a.get("passphrase-file"), true, manifest ? kManifestPassphrase : kReleasePassphrase}, error);
    if (!typed) return fail(error);
    // Since an empty passphrase is refused here, `pass` is empty only with --unencrypted, which
    // the warning at the end relies on.
    if (typed->empty()) return fail("empty passphrase; use --unencrypted for a key without one");
    pass = *typed;
  }
  const auto pair = sg::generate_key_pair();
  const std::string secret_text = sg::secret_key_file_text(pair.secret_key, pass);
  // An empty text marks a failed key derivation. It is checked before either file is created.
  if (secret_text.empty()) return fail("the key derivation failed (it needs 1 GiB of memory); nothing was written");
  // The secret key is written first, readable by its owner only. If the public key then fails, the
  // secret one is removed, so no half pair blocks a rerun with the same paths.
  if (!write_file(sec_path, secret_text, true, false, error)) return fail(error);
  if (!write_file(pub_path, sg::public_key_file_text(pair.public_key), false, false, error)) {
    std::error_code ignored;
    fs::remove(sec_path, ignored);
    return fail(error);
  }
  std::printf("Key %s created.\n%s=%s\n", sg::key_id_text(pair.public_key.id).c_str(),
              manifest ? "UPDATER_MANIFEST_PUBKEY" : "UPDATER_UPDATE_PUBKEY", sg::public_key_setting(pair.public_key).c_str());
  if (pass.empty()) std::fprintf(stderr, "updater-release: warning: the secret key was written without a passphrase\n");
  return 0;
}

// Signs `file` into "<file>.sig" (replaced whole).
bool write_signature(const sg::SecretKey& key, const fs::path& file, const std::string& data, const std::string& comment,
                     std::string& error) {
  return write_file(with_suffix(file, ".sig"), sg::sign(key, data, comment), false, true, error);
}

int sign(const Argv& argv) {
  const Args a = parse_args(argv, 2, {"version", "platform", "passphrase-file"}, {});
  if (!a.error.empty() || a.positional.size() < 2 || a.positional.size() > 3) {
    return usage_error(a.error.empty() ? "sign takes SECRET_KEY FILE [TRUSTED_COMMENT]" : a.error);
  }
  const fs::path file = as_path(a.positional[1]);
  // Either option switches to a release signature, and both values then go through
  // check_version_and_platform; an empty platform is not a known one.
  const bool release = a.has("version") || a.has("platform");
  if (release && a.positional.size() == 3) return usage_error("give either --version and --platform or a trusted comment");
  if (release) {
    if (const std::string why = check_version_and_platform(a.get("version"), a.get("platform")); !why.empty()) return usage_error(why);
  }
  std::string data, error;
  if (!read_file(file, data, error)) return fail(error);
  // Only the passphrase file is passed: confirmation stays off and the release variable is read.
  const auto key = load_secret_key(as_path(a.positional[0]), {a.get("passphrase-file")}, error);
  if (!key) return fail(error);
  // Only the file name goes into the comment, as UTF-8, not its directory.
  const std::string name = updater::platform::path_to_utf8(file.filename());
  // There are three cases: the release comment naming version and platform, the operator's own
  // comment, or a default of the seconds since the epoch and the file name, with tabs between the
  // fields.
  const std::string comment = release ? sg::release_comment(std::time(nullptr), name, a.get("version"), a.get("platform"))
                              : a.positional.size() == 3 ? a.positional[2]
                                                         : "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + name + "\thashed";
  if (!write_signature(*key, file, data, comment, error)) return fail(error);
  std::printf("Signature written to %s.sig\n", path_text(file).c_str());
  return 0;
}

// Every check runs before anything is written: the command line, the API base, the file and its
// version, the secret key (which may prompt), the launcher's settings, then the record.
int publish(const Argv& argv) {
  const Args a = parse_args(argv, 2, {"key", "version", "platform", "url", "out", "notes", "notes-file", "pub-date", "passphrase-file",
                                      "settings", "api-base"}, {"allow-development-build"});
  if (!a.error.empty()) return usage_error(a.error);
  if (a.positional.size() != 1) return usage_error("publish takes one release FILE");
  // An option given as an empty string counts as missing here.
  for (const char* required : {"key", "version", "platform", "url", "out"}) {
    if (a.get(required).empty()) return usage_error(std::string("publish needs --") + required);
  }
  if (a.has("notes") && a.has("notes-file")) return usage_error("give --notes or --notes-file, not both");
  const std::string version = a.get("version"), platform = a.get("platform");
  if (const std::string why = check_version_and_platform(version, platform); !why.empty()) return usage_error(why);
  const std::string pub_date = a.has("pub-date") ? a.get("pub-date") : rel::now_rfc3339();
  if (!updater::update_check::is_rfc3339(pub_date)) return usage_error("--pub-date must be an RFC 3339 time such as 2026-12-01T10:00:00Z");
  const std::string url = a.get("url");
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return usage_error("--url must be an http:// or https:// address");

  // This is true when both or neither are given; exactly one must name the API base.
  if (a.has("settings") == a.has("api-base")) return usage_error(kNameTheApiBase);
  std::string data, notes = a.get("notes"), error;
  const auto api_base = named_api_base(a, error);
  if (!api_base) return fail(error);
  const fs::path file = as_path(a.positional[0]);
  if (!read_file(file, data, error)) return fail(error);
  if (data.empty()) return fail(path_text(file) + ": the release file is empty");
  // The file replaces the empty notes; --notes and --notes-file were already refused together.
  if (a.has("notes-file") && !read_file(as_path(a.get("notes-file")), notes, error)) return fail(error);
  // This runs before the secret key is loaded, so a wrong file fails without a passphrase prompt.
  if (const std::string why = check_binary_version(file, data, version); !why.empty()) return fail(why + "; nothing was written");
  const auto key = load_secret_key(as_path(a.get("key")), {a.get("passphrase-file")}, error);
  if (!key) return fail(error);
  // The public half of the signing key itself is required, so the installed launcher accepts the
  // next release signed with that key.
  if (const std::string why = check_launcher_settings(file, data, public_half(*key), *api_base, a.has("allow-development-build"));
      !why.empty()) {
    return fail(why + "; nothing was written");
  }

  // The signature is made in memory only. Its comment names the file name, version and platform,
  // which check_record reads back.
  const std::string signature = sg::sign(*key, data, sg::release_comment(std::time(nullptr), updater::platform::path_to_utf8(file.filename()), version, platform));
  const std::string record = rel::record_text({version, notes, pub_date, url, signature});
  // Nothing is written unless the three agree as the launcher will see them.
  if (const std::string why = rel::check_record(record, data, public_half(*key), platform); !why.empty()) return fail(why);
  // The signature is written before the record, each one replacing an earlier file.
  if (!write_file(with_suffix(file, ".sig"), signature, false, true, error)) return fail(error);
  if (!write_file(as_path(a.get("out")), record, false, true, error)) return fail(error);
  std::printf("Release %s for %s: signature %s.sig, record %s\n", version.c_str(), platform.c_str(), path_text(file).c_str(), a.get("out").c_str());
  return 0;
}

// "YYYY-MM-DDTHH:MM:SSZ" as given, or "<n>d": n days from now, to the second.
std::optional<std::string> expiry_time(const std::string& text) {
  // A full UTC time is returned exactly as typed and lands in the trusted comment unchanged.
  if (sg::parse_utc_time(text)) return text;
  // Two to six characters ending in d give one to five digits, so at most 99999 days, and the sum
  // below cannot overflow an int.
  if (text.size() < 2 || text.back() != 'd' || text.size() > 6) return std::nullopt;
  int days = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    days = days * 10 + (text[i] - '0');
  }
  // For 90d, 90 * 86400 = 7,776,000 seconds are added to the current time, then formatted as UTC.
  const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  // One thread: std::gmtime's shared result is safe here, and it is the same call on both systems.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
  return std::string(buf);
}

// The serial's order against earlier manifests is not checked here; it only has to be a whole
// number from 1.
int manifest_sign(const Argv& argv) {
  const Args a = parse_args(argv, 2, {"serial", "expires", "passphrase-file"}, {});
  if (!a.error.empty() || a.positional.size() != 2 || a.get("serial").empty() || a.get("expires").empty()) {
    return usage_error(a.error.empty() ? "manifest-sign takes --serial N --expires TIME SECRET_KEY MANIFEST" : a.error);
  }
  std::uint64_t serial = 0;
  const std::string serial_text = a.get("serial");
  // This is an unsigned parse. A sign, spaces, trailing text, a value beyond 64 bits
  // (result_out_of_range) or 0 are all refused below.
  const auto [end, ec] = std::from_chars(serial_text.data(), serial_text.data() + serial_text.size(), serial);
  if (ec != std::errc() || end != serial_text.data() + serial_text.size() || serial == 0) {
    return usage_error("--serial must be a whole number from 1, not '" + serial_text + "'");
  }
  const auto expires = expiry_time(a.get("expires"));
  if (!expires) return usage_error("--expires must be YYYY-MM-DDTHH:MM:SSZ or a number of days such as 90d, not '" + a.get("expires") + "'");
  // The expiry is compared with now in seconds, so 0d, which is now itself, is refused as already
  // past; 1d is the shortest relative expiry.
  if (*sg::parse_utc_time(*expires) <= static_cast<std::int64_t>(std::time(nullptr))) return usage_error("--expires " + *expires + " is already past");

  const fs::path file = as_path(a.positional[1]);
  std::string data, error;
  if (!read_file(file, data, error)) return fail(error);
  // The manifest needs only a non-empty string version. The rest of it is signed as bytes,
  // unchecked.
  const json manifest = json::parse(data, nullptr, false);
  const auto version = manifest.is_object() ? manifest.find("version") : manifest.end();
  if (!manifest.is_object() || version == manifest.end() || !version->is_string() || version->get_ref<const std::string&>().empty()) {
    return fail(path_text(file) + ": not a game-files manifest (no \"version\")");
  }
  const auto key = load_secret_key(as_path(a.positional[0]), {a.get("passphrase-file"), false, kManifestPassphrase}, error);
  if (!key) return fail(error);
  const std::string comment = sg::manifest_comment(version->get<std::string>(), serial, *expires);
  if (!write_file(with_suffix(file, ".minisig"), sg::sign(*key, data, comment), false, true, error)) return fail(error);
  std::printf("Signature written to %s.minisig (%s)\n", path_text(file).c_str(), comment.c_str());
  return 0;
}

// These are publish's checks against files already written, with a public key file in place of the
// public half of a secret key.
int check(const Argv& argv) {
  const Args a = parse_args(argv, 2, {"pubkey", "platform", "settings", "api-base"}, {"allow-development-build"});
  if (!a.error.empty() || a.positional.size() != 2 || a.get("pubkey").empty() || a.get("platform").empty()) {
    return usage_error(a.error.empty() ? "check takes --pubkey PUBLIC_KEY --platform P (--settings F | --api-base URL) RECORD FILE" : a.error);
  }
  if (a.has("settings") == a.has("api-base")) return usage_error(kNameTheApiBase);
  std::string record, data, error;
  const auto api_base = named_api_base(a, error);
  if (!api_base) return fail(error);
  const auto key = load_public_key(as_path(a.get("pubkey")), error);
  if (!key) return fail(error);
  if (!read_file(as_path(a.positional[0]), record, error) || !read_file(as_path(a.positional[1]), data, error)) return fail(error);
  // check_record runs first, so the record is known to be JSON with a version before it is parsed
  // again below.
  if (const std::string why = rel::check_record(record, data, *key, a.get("platform")); !why.empty()) {
    return fail(a.positional[0] + ": " + why);
  }
  const auto announced = nlohmann::json::parse(record, nullptr, false);
  if (const std::string why = check_binary_version(as_path(a.positional[1]), data, announced.value("version", ""));
      !why.empty()) {
    return fail(why);
  }
  if (const std::string why = check_launcher_settings(as_path(a.positional[1]), data, *key, *api_base, a.has("allow-development-build"));
      !why.empty()) {
    return fail(why);
  }
  std::printf("Record, file and signature agree, and the launcher carries the release key and API base %s.\n", api_base->c_str());
  return 0;
}

int verify(const Argv& argv) {
  const Args a = parse_args(argv, 2, {}, {});
  if (!a.error.empty() || a.positional.size() < 2 || a.positional.size() > 3) return usage_error("verify takes PUBLIC_KEY FILE [SIGNATURE]");
  const fs::path file = as_path(a.positional[1]);
  // Without a third argument the signature is FILE.sig, never .minisig, so a manifest's signature
  // has to be named.
  const fs::path sig_path = a.positional.size() == 3 ? as_path(a.positional[2]) : with_suffix(file, ".sig");
  std::string data, sig_text, error;
  const auto key = load_public_key(as_path(a.positional[0]), error);
  if (!key) return fail(error);
  if (!read_file(file, data, error) || !read_file(sig_path, sig_text, error)) return fail(error);
  const auto signature = sg::parse_signature(sig_text, error);
  if (!signature) return fail(path_text(sig_path) + ": not a minisign signature");
  if (!sg::verify(*key, *signature, data).empty()) return fail("the signature does not match the file and key");
  std::printf("Signature valid (trusted comment: %s)\n", signature->trusted_comment.c_str());
  return 0;
}

int settings(const Argv& argv) {
  // No options are parsed: exactly the program, the command and FILE.
  if (argv.size() != 3) return usage_error("settings takes FILE");
  const fs::path file = as_path(argv[2]);
  std::string data, error;
  if (!read_file(file, data, error)) return fail(error);
  const auto found = rel::launcher_settings(file, data);
  if (!found.read) return fail(path_text(file) + ": cannot read its settings (" + found.source + "): " + found.problem);
  // The key shows as (none) when absent, or its key id before the setting text, or "unreadable:"
  // when that text is not a minisign public key.
  std::string key = "(none)";
  if (!found.update_public_key.empty()) {
    const auto parsed = sg::parse_public_key(found.update_public_key, error);
    key = parsed ? sg::key_id_text(parsed->id) + " " + found.update_public_key : "unreadable: " + found.update_public_key;
  }
  std::printf("api base: %s\nupdate public key: %s\nsettings from the environment: %s\n",
              found.api_base.empty() ? "(none)" : found.api_base.c_str(), key.c_str(), found.from_environment ? "yes" : "no");
  return 0;
}

int pubkey_setting(const Argv& argv) {
  if (argv.size() != 3) return usage_error("pubkey-setting takes PUBLIC_KEY");
  std::string error;
  const auto key = load_public_key(as_path(argv[2]), error);
  if (!key) return fail(error);
  std::printf("%s\n", sg::public_key_setting(*key).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Not argv itself: on Windows it holds the ANSI code page's rendering of the arguments.
  const Argv args = updater::platform::program_arguments(argc, argv);
  if (args.size() < 2) return usage_error("no command");
  const std::string& cmd = args[1];
  // Help goes to standard output with status 0. Every other usage message goes to standard error
  // with status 2.
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "keygen") return keygen(args);
  if (cmd == "sign") return sign(args);
  if (cmd == "publish") return publish(args);
  if (cmd == "manifest-sign") return manifest_sign(args);
  if (cmd == "check") return check(args);
  if (cmd == "settings") return settings(args);
  if (cmd == "verify") return verify(args);
  if (cmd == "pubkey-setting") return pubkey_setting(args);
  return usage_error("unknown command: " + cmd);
}
