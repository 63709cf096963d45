#pragma once
// What an operator can set, from flags (--name value) or environment variables (GAME_SERVICE_NAME).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "signing/minisign.h"

namespace game_service {

enum class PasswordCost { Interactive, Moderate, Minimum };

struct Settings {
  std::string bind = "127.0.0.1";
  int port = 8787;
  std::filesystem::path data_dir = "game-service-data";
  std::filesystem::path db_path;    // empty: data_dir/service.db
  // "postgres://..." puts the service on PostgreSQL (several instances may share it); empty: the SQLite file.
  std::string database;
  // Connections each instance keeps open to PostgreSQL.
  int db_pool = 8;
  std::filesystem::path files_dir;  // empty: data_dir/files
  // Bytes per second for all answers under /files/ together (a line of fixed speed); 0: no limit.
  std::uint64_t files_rate = 0;
  // The panel host name that sign-ins from the launcher carry in x-frontend-host.
  std::string frontend_host;
  // Page origins allowed to call the API from a browser engine (CORS).
  std::vector<std::string> allowed_origins;
  // host or host:port values from which POST /manifest/update may fetch a manifest.
  std::vector<std::string> manifest_hosts = {"127.0.0.1", "localhost"};
  // The public half of the operator's manifest key (the launchers' UPDATER_MANIFEST_PUBKEY): when set, a
  // manifest is published only with a signature that this key verifies.
  std::optional<updater::signing::PublicKey> manifest_key;
  // The launcher build's game file hosts (origins): a manifest is published only when every address in it
  // is under one of them. Empty: not checked.
  std::vector<std::string> file_hosts;
  // The launcher update endpoint's release records by platform ("linux-x86_64", "windows-x86_64"); the
  // key "" is served to a platform without a record of its own. And the release executable.
  std::map<std::string, std::filesystem::path> release_records;
  std::filesystem::path release_file;
  // Every platform's release files (and their .sig), served at /releases/NAME.
  std::filesystem::path releases_dir;
  PasswordCost password_cost = PasswordCost::Interactive;
  int token_ttl_hours = 24 * 30;
  bool files_require_auth = true;
  // Demo mode: the demo gateways complete every order by themselves, demo_payment_seconds after it was
  // created, and Pix texts name a demo receiver. Off, an order stays pending until the operator confirms
  // it (orders confirm) or the payment processor's notification says it was paid.
  bool demo_mode = false;
  // The demo payment gateways complete an order this long after it was created (demo mode only).
  int demo_payment_seconds = 10;
  // The receiver of Pix payments, written into every Pix "copia e cola" text. Pix is offered only when
  // all three are set (demo mode fills in a demo receiver).
  std::string pix_key;
  std::string pix_receiver;
  std::string pix_city;
  // Shared secret of the payment processor's notifications (HMAC-SHA256 of the body). Empty: the
  // notification endpoint is off. Read from the environment only, never from the command line.
  std::string payment_secret;
  // The game server's key for the /game-server/ endpoints (pending item prizes, their delivery), sent as a
  // bearer token. Empty: those endpoints are off. Environment only, like the payment secret.
  std::string game_server_key;
  // The secret being replaced, accepted beside the current one while the processor and the instances
  // move over to the new one (environment only too).
  std::string payment_secret_previous;
  // Spins a player starts with on the prize wheel; unset: 3 in demo mode, none otherwise (free spins win
  // real cash).
  std::optional<int> starting_spins_setting;
  // Whether an empty store gets the demo catalogue (packages, coupons, wheel) at start; unset: in demo
  // mode only. A real store starts empty until the operator imports a catalogue.
  std::optional<bool> demo_catalogue_setting;
  // Password hashes running at once (0: one per core) and sign-ins that may wait for one.
  int hash_workers = 0;
  int hash_queue = 64;
  // Addresses of the reverse proxies whose X-Forwarded-For names the player.
  std::vector<std::string> trusted_proxies;
  // One line per answered request on standard output.
  bool access_log = true;

  int starting_spins() const { return starting_spins_setting.value_or(demo_mode ? 3 : 0); }
  bool demo_catalogue() const { return demo_catalogue_setting.value_or(demo_mode); }
  std::filesystem::path effective_db_path() const { return db_path.empty() ? data_dir / "service.db" : db_path; }
  std::filesystem::path effective_files_dir() const { return files_dir.empty() ? data_dir / "files" : files_dir; }
};

// The development server of the UI; allowed only when asked for (--dev-origins).
inline const std::vector<std::string> kDevOrigins = {"http://127.0.0.1:1420", "http://localhost:1420"};

Settings default_settings();

// Reads the environment first, then the flags (flags win). Leaves unknown arguments in `rest` so that
// subcommands can take their own. Returns an error text, or empty.
std::string parse_settings(Settings& out, const std::vector<std::string>& args, std::vector<std::string>& rest);

// Settings that cannot all hold at once (a proxy that could never reach the service, a proxy named by
// something other than its address). Returns an error text, or empty.
std::string contradictions(const Settings& settings);

std::string usage_text();

}  // namespace game_service
