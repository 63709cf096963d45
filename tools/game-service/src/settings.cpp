/*
 * Builds the service's Settings from environment variables and command-line flags. One table maps
 * each flag name to a setter that checks the text and writes one field, returning an empty string
 * on success or an error message. parse_settings first applies every GAME_SERVICE_<NAME> variable
 * the table knows and then the arguments, so a flag on the command line overrides its variable.
 * Arguments it does not own are handed back in rest. contradictions then checks combinations that
 * single setters cannot see, and usage_text describes the options.
 */
#include "settings.h"

#include "commands/operator_commands.h"
#include "http/server_limits.h"
#include "storage/postgres/pg_database.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace game_service {
namespace {

// Empty items are dropped and nothing is trimmed: "a,,b," gives {"a","b"}, "a, b" gives {"a","
// b"}, and an empty value gives an empty list, which clears the setting it is assigned to.
std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

// The whole text must be a decimal int: "", "8x", "+5" and values beyond int all fail, and each
// caller then reports the text as invalid.
bool parse_int(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Only these six lowercase words are understood, so "True" or "on" is an error; on error out is
// left as it was.
std::string parse_bool(const std::string& v, bool& out) {
  if (v == "1" || v == "true" || v == "yes")
    out = true;
  else if (v == "0" || v == "false" || v == "no")
    out = false;
  else
    return "invalid boolean: " + v;
  return {};
}

// Pix texts are EMV fields: printable ASCII of a bounded length.
std::string set_pix_text(const std::string& v, size_t most, const char* what, std::string& out) {
  // The length is counted in bytes before the character check: with most 15, a 16-character city
  // fails on length even if every character is plain.
  if (v.size() > most) return std::string(what) + " longer than " + std::to_string(most) + " characters";
  for (unsigned char c : v)
    if (c < 0x20 || c > 0x7e) return std::string(what) + " must be plain ASCII (no accents)";
  out = v;
  return {};
}

// Settings that must not appear on a command line, where every user of the machine can read them.
bool environment_only(const std::string& flag) {
  // parse_settings refuses these three names on the command line, with or without a value, before
  // it looks at any value.
  return flag == "payment-secret" || flag == "payment-secret-previous" || flag == "game-server-key";
}

using Setter = std::function<std::string(Settings&, const std::string&)>;

// A platform key is lowercase letters, digits, '-' and '_', with its first dash neither first nor
// last: "linux-x86_64" passes, while "linux", "-x86" and "linux-" fail.
bool is_platform_key(const std::string& s) {
  const auto dash = s.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == s.size()) return false;
  for (const char c : s) {
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// "FILE" (every platform) or "PLATFORM=FILE,PLATFORM=FILE"; a repeated flag adds to the list.
std::string add_release_records(Settings& s, const std::string& v) {
  // If the text before the first '=' is not a platform key, the whole value is one record for
  // every platform, stored under the empty key that update_check falls back to: "/srv/a=b.json"
  // gives key "/srv/a", not a platform, so the full path is stored under "".
  const auto eq = v.find('=');
  if (eq == std::string::npos || !is_platform_key(v.substr(0, eq))) {
    s.release_records[""] = v;
    return {};
  }
  // The map is never cleared, so a repeated flag, or a flag after the environment variable, adds
  // platforms; a platform named twice keeps its last file. One malformed item rejects the value,
  // though items before it are already stored.
  for (const auto& item : split_commas(v)) {
    const auto at = item.find('=');
    if (at == std::string::npos || !is_platform_key(item.substr(0, at)) || at + 1 == item.size()) {
      return "--release-record: expected PLATFORM=FILE, got '" + item + "'";
    }
    s.release_records[item.substr(0, at)] = item.substr(at + 1);
  }
  return {};
}

// The key as UPDATER_MANIFEST_PUBKEY gives it (or a public key file's text or key line), or a public key file.
std::string set_manifest_key(Settings& s, const std::string& v) {
  std::string error;
  // The value is tried first as the key text itself and only then as a path; the parser's own
  // error text is dropped in favour of one message naming the value.
  if ((s.manifest_key = updater::signing::parse_public_key(v, error))) return {};
  std::ifstream in(v, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A missing or unreadable file leaves the stream failed, so the second parse is skipped and the
  // error below is returned.
  if (in && (s.manifest_key = updater::signing::parse_public_key(text.str(), error))) return {};
  return "--manifest-pubkey: not a minisign public key, nor a file holding one: " + v;
}

// Built once on first use; as a std::map it is walked in alphabetical flag order, which is the
// order environment variables are applied and their errors found.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"bind",
       [](Settings& s, const std::string& v) {
         s.bind = v;
         return std::string();
       }},
      {"port",
       [](Settings& s, const std::string& v) {
         // 0 is accepted, which the usage text describes as picking a free port.
         return parse_int(v, s.port) && s.port >= 0 && s.port <= 65535 ? std::string() : "invalid port: " + v;
       }},
      {"data-dir",
       [](Settings& s, const std::string& v) {
         s.data_dir = v;
         return std::string();
       }},
      {"db",
       [](Settings& s, const std::string& v) {
         s.db_path = v;
         return std::string();
       }},
      {"database",
       [](Settings& s, const std::string& v) {
         // An empty value is stored as is, replacing any earlier URL; a rejected URL is shown only
         // through redact_database_url.
         if (!v.empty() && !is_postgres_url(v))
           return "--database: expected postgres://USER@HOST/NAME, got '" + redact_database_url(v) + "'";
         s.database = v;
         return std::string();
       }},
      {"db-pool",
       [](Settings& s, const std::string& v) {
         return parse_int(v, s.db_pool) && s.db_pool >= 1 ? std::string() : "invalid pool size: " + v;
       }},
      {"files-dir",
       [](Settings& s, const std::string& v) {
         s.files_dir = v;
         return std::string();
       }},
      {"files-rate",
       [](Settings& s, const std::string& v) {
         // Parsed straight into the field's own type; the empty string is refused, and anything
         // after the number makes the value invalid.
         const auto end = v.data() + v.size();
         const auto [at, ec] = std::from_chars(v.data(), end, s.files_rate);
         return ec == std::errc() && at == end && !v.empty() ? std::string() : "invalid rate: " + v;
       }},
      {"frontend-host",
       [](Settings& s, const std::string& v) {
         s.frontend_host = v;
         return std::string();
       }},
      {"ui-origin",
       [](Settings& s, const std::string& v) {
         // Replaces the list rather than adding to it; --dev-origins entries are appended only
         // after all parsing.
         s.allowed_origins = split_commas(v);
         return std::string();
       }},
      {"manifest-hosts",
       [](Settings& s, const std::string& v) {
         s.manifest_hosts = split_commas(v);
         return std::string();
       }},
      {"manifest-pubkey", set_manifest_key},
      {"file-hosts",
       [](Settings& s, const std::string& v) {
         s.file_hosts = split_commas(v);
         return std::string();
       }},
      {"release-record", add_release_records},
      {"release-file",
       [](Settings& s, const std::string& v) {
         s.release_file = v;
         return std::string();
       }},
      {"releases-dir",
       [](Settings& s, const std::string& v) {
         s.releases_dir = v;
         return std::string();
       }},
      {"password-cost",
       [](Settings& s, const std::string& v) {
         // The three names map to the PasswordCost values; any other word, including different
         // case, is refused and the previous cost kept.
         if (v == "interactive")
           s.password_cost = PasswordCost::Interactive;
         else if (v == "moderate")
           s.password_cost = PasswordCost::Moderate;
         else if (v == "min")
           s.password_cost = PasswordCost::Minimum;
         else
           return "invalid password cost (interactive, moderate, min): " + v;
         return std::string();
       }},
      {"token-ttl-hours",
       [](Settings& s, const std::string& v) {
         // Zero and negative lifetimes are refused.
         return parse_int(v, s.token_ttl_hours) && s.token_ttl_hours > 0 ? std::string()
                                                                         : "invalid token lifetime: " + v;
       }},
      {"files-require-auth",
       [](Settings& s, const std::string& v) {
         if (v == "1" || v == "true" || v == "yes")
           s.files_require_auth = true;
         else if (v == "0" || v == "false" || v == "no")
           s.files_require_auth = false;
         else
           return "invalid boolean: " + v;
         return std::string();
       }},
      {"demo-payment-seconds",
       [](Settings& s, const std::string& v) {
         // Zero is allowed; only negative delays are refused.
         return parse_int(v, s.demo_payment_seconds) && s.demo_payment_seconds >= 0 ? std::string()
                                                                                    : "invalid delay: " + v;
       }},
      {"demo-mode",
       [](Settings& s, const std::string& v) { return parse_bool(v, s.demo_mode); }},
      {"pix-key", [](Settings& s, const std::string& v) { return set_pix_text(v, 77, "Pix key", s.pix_key); }},
      {"pix-receiver",
       [](Settings& s, const std::string& v) { return set_pix_text(v, 25, "Pix receiver name", s.pix_receiver); }},
      {"pix-city", [](Settings& s, const std::string& v) { return set_pix_text(v, 15, "Pix city", s.pix_city); }},
      {"payment-secret",
       [](Settings& s, const std::string& v) {
         // Shorter secrets can be guessed offline from one signed notification.
         if (v.size() < 32) return std::string("the payment secret needs at least 32 characters");
         s.payment_secret = v;
         return std::string();
       }},
      {"game-server-key",
       [](Settings& s, const std::string& v) {
         // The key is compared whole, so only its length stands between a guesser and the prizes.
         if (v.size() < 32) return std::string("the game server key needs at least 32 characters");
         s.game_server_key = v;
         return std::string();
       }},
      {"payment-secret-previous",
       [](Settings& s, const std::string& v) {
         // Same 32-character floor as the current secret; whether the current one is also set is
         // checked in contradictions.
         if (v.size() < 32) return std::string("the previous payment secret needs at least 32 characters");
         s.payment_secret_previous = v;
         return std::string();
       }},
      {"demo-starting-spins",
       [](Settings& s, const std::string& v) {
         // The count is kept in starting_spins_setting, a field of its own apart from the
         // starting_spins() call the wheel routes read; negatives are refused.
         int spins = 0;
         if (!parse_int(v, spins) || spins < 0) return "invalid spin count: " + v;
         s.starting_spins_setting = spins;
         return std::string();
       }},
      {"demo-catalogue",
       [](Settings& s, const std::string& v) {
         // Parsed into a local first so a bad word leaves demo_catalogue_setting untouched.
         bool on = false;
         auto err = parse_bool(v, on);
         if (err.empty()) s.demo_catalogue_setting = on;
         return err;
       }},
      {"hash-workers",
       [](Settings& s, const std::string& v) {
         // Zero is accepted, which the usage text reads as one worker per core.
         return parse_int(v, s.hash_workers) && s.hash_workers >= 0 ? std::string() : "invalid worker count: " + v;
       }},
      {"hash-queue",
       [](Settings& s, const std::string& v) {
         return parse_int(v, s.hash_queue) && s.hash_queue >= 0 ? std::string() : "invalid queue length: " + v;
       }},
      {"trusted-proxies",
       [](Settings& s, const std::string& v) {
         // Kept as text here; each entry is checked as an IP address in contradictions.
         s.trusted_proxies = split_commas(v);
         return std::string();
       }},
      {"access-log",
       [](Settings& s, const std::string& v) {
         if (v == "1" || v == "true" || v == "yes")
           s.access_log = true;
         else if (v == "0" || v == "false" || v == "no")
           s.access_log = false;
         else
           return "invalid boolean: " + v;
         return std::string();
       }},
  };
  return table;
}

// Each '-' becomes '_' and letters are upper-cased: "db-pool" gives GAME_SERVICE_DB_POOL.
std::string env_name(const std::string& flag) {
  std::string name = "GAME_SERVICE_";
  for (char c : flag) name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

// Only the panel host and UI origin come from build-time macros; every other field keeps the
// default of Settings itself.
Settings default_settings() {
  Settings s;
  s.frontend_host = GAME_SERVICE_DEFAULT_PANEL_HOST;
  s.allowed_origins = {GAME_SERVICE_DEFAULT_UI_ORIGIN};
  return s;
}

std::string parse_settings(Settings& out, const std::vector<std::string>& args, std::vector<std::string>& rest) {
  for (const auto& [flag, set] : setters()) {
    // An empty variable counts as unset; a setter's error is prefixed with the variable's name,
    // and the first error stops parsing.
    if (const char* v = std::getenv(env_name(flag).c_str()); v != nullptr && *v != '\0') {
      if (auto err = set(out, v); !err.empty()) return env_name(flag) + ": " + err;
    }
  }
  bool dev_origins = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // --dev-origins takes no value and is not in the table, so it is caught before flag parsing.
    if (a == "--dev-origins") {
      dev_origins = true;
      continue;
    }
    // Anything not starting with "--", such as a command name, goes to rest in its original order.
    if (a.rfind("--", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    // Both "--port=9000" and "--port 9000" give name "port"; in the second form the value is the
    // next argument.
    std::string name = a.substr(2), value;
    bool has_value = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    auto it = setters().find(name);
    // Checked before the unknown-flag branch and before a value is taken, so "--payment-secret=x"
    // fails without ever reaching the setter.
    if (it != setters().end() && environment_only(name))
      return "--" + name + " is read from " + env_name(name) + " only, not from the command line";
    // Unknown flags pass through untouched and consume no value: "--force x" puts "--force" in
    // rest, and "x" follows as a plain argument.
    if (it == setters().end()) {
      rest.push_back(a);
      continue;
    }
    // The next argument is taken whatever it looks like: "--bind --port" sets bind to "--port"; a
    // flag as the last argument is an error.
    if (!has_value) {
      if (i + 1 >= args.size()) return "missing value for --" + name;
      value = args[++i];
    }
    // The first failing setter ends parsing; fields set before it stay set in out.
    if (auto err = it->second(out, value); !err.empty()) return err;
  }
  // Appended last, so a --ui-origin that comes after --dev-origins cannot drop the development
  // origins.
  if (dev_origins) out.allowed_origins.insert(out.allowed_origins.end(), kDevOrigins.begin(), kDevOrigins.end());
  return {};
}

// Returns the first combination problem found, or an empty string when the settings agree.
std::string contradictions(const Settings& s) {
  for (const auto& proxy : s.trusted_proxies) {
    // Sized for an IPv6 address, which also holds the four bytes of an IPv4 one.
    unsigned char bytes[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, proxy.c_str(), bytes) != 1 && ::inet_pton(AF_INET6, proxy.c_str(), bytes) != 1)
      return "--trusted-proxies: '" + proxy + "' is not an IP address (a proxy is recognised by the address it connects from)";
    // Listening on the loopback address, only a proxy on this machine can connect at all: trusting another
    // one means the proxy actually in front is not trusted, and every player shares its address.
    if (is_loopback_address(s.bind) && !is_loopback_address(proxy))
      return "--trusted-proxies: " + proxy + " can never connect to a service listening on " + s.bind +
             " (a proxy on this machine connects from 127.0.0.1)";
  }
  // A previous secret alone is refused, since it is meant to sit beside a new one during a
  // rotation.
  if (!s.payment_secret_previous.empty() && s.payment_secret.empty())
    return "GAME_SERVICE_PAYMENT_SECRET_PREVIOUS is set without GAME_SERVICE_PAYMENT_SECRET: a rotation needs the new secret too";
  return {};
}

// The operator command summary is spliced between the two usage paragraphs and the option list.
std::string usage_text() {
  return R"(usage: game-service [serve] [options]
       game-service COMMAND ... [options]     (game-service COMMAND --help for each)

)" + operator_commands_summary() + R"(
options (each also read from GAME_SERVICE_<NAME> in upper case with '_' for '-'):
  --bind ADDR               listen address (127.0.0.1)
  --port N                  listen port (8787; 0 picks a free one)
  --data-dir DIR            data folder (game-service-data)
  --db FILE                 SQLite database (DATA_DIR/service.db)
  --database URL            postgres://USER@HOST:PORT/NAME: PostgreSQL instead of the SQLite file, shared by
                            every instance (the password best from PGPASSWORD or ~/.pgpass, not the URL)
  --db-pool N               PostgreSQL connections of this instance (8)
  --files-dir DIR           game files served under /files/ (DATA_DIR/files)
  --files-rate N            bytes per second for all answers under /files/ together, like a line of
                            that speed (0: no limit)
  --frontend-host HOST      x-frontend-host expected at sign-in (panel host of config/settings.json)
  --ui-origin A,B           page origins allowed by CORS (uiOrigin of config/settings.json)
  --dev-origins             also allow the UI's development server (http://127.0.0.1:1420, http://localhost:1420)
  --manifest-hosts H,H:P    hosts POST /manifest/update may fetch from (127.0.0.1,localhost)
  --manifest-pubkey K       manifest public key (the launchers' UPDATER_MANIFEST_PUBKEY, or a .pub file):
                            manifests are published only with a signature it verifies
  --file-hosts URL,URL      the launcher's game file hosts (its UPDATER_FILE_HOSTS, e.g. https://game.example.com):
                            a manifest whose addresses lie elsewhere is not published (none: not checked)
  --release-record FILE     release record served by the launcher update endpoint (none: 204)
  --release-record P=FILE,..  the record for platform P only (linux-x86_64, windows-x86_64); may repeat
  --release-file FILE       launcher executable served at /releases/updater.exe
  --releases-dir DIR        release files of every platform (and their .sig) served at /releases/NAME
  --password-cost C         argon2id cost: interactive, moderate or min (tests only)
  --token-ttl-hours N       bearer token lifetime (720)
  --files-require-auth B    game files need a valid bearer token (true)
  --demo-mode B             demo payments: demo gateways complete every order by themselves (false)
  --demo-payment-seconds N  demo gateways complete an order N seconds after it was created (10)
  --pix-key KEY             Pix key that receives payments (Pix is offered only with key, receiver, city)
  --pix-receiver NAME       receiver's name in Pix texts (up to 25 ASCII characters)
  --pix-city CITY           receiver's city in Pix texts (up to 15 ASCII characters)
  GAME_SERVICE_PAYMENT_SECRET  shared secret of POST /payments/notification (environment only; at least
                            32 characters, its text itself is the HMAC-SHA256 key, never decoded from
                            Base64 or hex; unset: notifications are refused)
  GAME_SERVICE_PAYMENT_SECRET_PREVIOUS  the secret being replaced, still accepted during a rotation
                            (environment only; remove it once the processor signs with the new one)
  GAME_SERVICE_GAME_SERVER_KEY  the game server's key for /game-server/ (environment only; at least 32
                            characters, sent as "Authorization: Bearer KEY"; unset: those endpoints are off)
  --demo-starting-spins N   prize-wheel spins a player starts with (3 in demo mode, otherwise 0)
  --demo-catalogue B        put the demo catalogue (packages, coupons, wheel prizes) into an empty store
                            (true in demo mode, otherwise false: import yours with `catalogue import`)
  --hash-workers N          password hashes run at once (0: one per core)
  --hash-queue N            sign-ins waiting for a hash before the service answers 503 (64)
  --trusted-proxies A,B     addresses of the reverse proxies whose X-Forwarded-For is believed (none;
                            behind nginx on this machine: 127.0.0.1)
  --access-log B            one line per request on standard output (true)

The service speaks plain HTTP and binds 127.0.0.1: expose it through nginx (docs/deploy-nginx.md).
)";
}

}  // namespace game_service
