// The host's compiled-in configuration: identity, window, scopes, sidecar and the settings of ours.
#pragma once

#include <string>
#include <vector>

namespace updater::config {

inline constexpr const char* kProductName = "updater";
// The launcher's own version, compiled in: defined in core/product_version.cpp, so that a test build can
// link the same program under another version.
extern const char* const kVersion;
// Names the per-user folders (the web view's profile, an installed launcher's game folder): compiled in
// from the operator's settings (appIdentifier), so two operators' launchers never share them.
extern const char* const kIdentifier;
inline constexpr const char* kAuthors = "Harnwick";
inline constexpr const char* kDescription = "Ostrevan Black Launcher";

inline constexpr const char* kMainWindowLabel = "main";
extern const char* const kWindowTitle;  // compiled in (windowTitle, or the operator's productName)
inline constexpr int kWindowWidth = 1024;
inline constexpr int kWindowHeight = 576;
inline constexpr bool kWindowResizable = false;
// The dark theme's window background (#18181b, 0xRRGGBB): the web view paints it before the UI's first
// frame, so the window never flashes white.
inline constexpr unsigned kWindowBackground = 0x18181b;

// Launcher update endpoint as stored: braces percent-encoded, appended to the API base address. The
// target and processor are this build's (platform/release_platform.h), so each system asks for its own
// release: "/updater/linux-x86_64/0.6.0?tenantId=4" on Linux.
inline constexpr const char* kUpdateEndpointPath = "/updater/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D?tenantId=4";

// The sidecar that replaces the launcher, shipped next to it.
inline constexpr const char* kSidecarName = "updater-service";

// Settings whose values are ours (defaults from config/settings.json through the build).
struct Settings {
  std::string api_base;                 // e.g. "http://127.0.0.1:8787"
  std::string release_base;             // serves "/releases/updater.exe"
  std::vector<std::string> file_hosts;  // origins of the game file hosts
  std::string panel_host;               // sent as x-frontend-host at sign-in
  std::string avatar_url;
  std::string ui_origin;                // origin of the UI's pages, e.g. "app://localhost"
  std::string update_public_key;        // minisign public key (Base64 of the two-line key file)
  std::string manifest_public_key;      // the same for game manifests; empty: manifests are not checked
  std::string sign_in_title;            // the product name on the sign-in card
  bool wheel_in_sidebar = false;        // the sidebar leads to the prize wheel
};

// Built once on first use; development builds let UPDATER_* environment variables override values.
const Settings& settings();

// The settings this launcher runs with, one "name: value" line each, for `updater --version --verbose`:
// how an operator sees which addresses and keys a build carries.
std::string settings_report();

// Address patterns the built-in HTTP service may reach: "{origin}/*" for the API host and every file host.
std::vector<std::string> http_scope();

// True when `url` matches one of the patterns of http_scope().
bool url_in_http_scope(const std::string& url);

// A PEM file of certificates that development and test builds trust besides the system's
// (UPDATER_CA_BUNDLE), for a test's own TLS proxy with a certificate made for the run. Release builds
// never read it: empty there, and when unset.
std::string extra_ca_bundle();

// The host names (no scheme, port or path) of the API, release and file host addresses.
std::vector<std::string> service_hosts();

}  // namespace updater::config
