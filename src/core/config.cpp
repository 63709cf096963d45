/*
 * Resolves the launcher's addresses, keys and flags once from compiled-in values, letting
 * UPDATER_* environment variables override them only in builds that allow it. From those addresses
 * it derives the origin patterns the HTTP service may reach and their bare host names. Every
 * function reads the one Settings that settings() builds, and http_scope is rebuilt on each call.
 */
#include "core/config.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "core/build_settings.h"

namespace updater::config {

const char* const kIdentifier = build::kAppIdentifier;
const char* const kWindowTitle = build::kWindowTitle;

namespace {

// An override needs both the build flag and a non-empty variable, so an empty UPDATER_API_BASE
// still yields the built-in value.
std::string pick(const char* env_name, const char* built_in) {
  if (build::kSettingsFromEnv) {
    if (const char* v = std::getenv(env_name); v != nullptr && *v != '\0') return v;
  }
  return built_in;
}

// Items are split at ';' and empty ones are dropped, so "a;;b;" gives {"a", "b"}.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ';')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

std::string strip_trailing_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Scheme and authority of an address, without path, query or fragment.
std::string origin_of(const std::string& url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return {};
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, path_start);
}

}  // namespace

const Settings& settings() {
  // A function-local static is initialised once, even under concurrent first calls, so every
  // caller shares one Settings.
  static const Settings s = [] {
    Settings v;
    v.api_base = strip_trailing_slash(pick("UPDATER_API_BASE", build::kApiBase));
    v.release_base = strip_trailing_slash(pick("UPDATER_RELEASE_BASE", build::kReleaseBase));
    for (auto& h : split_list(pick("UPDATER_FILE_HOSTS", build::kFileHosts))) v.file_hosts.push_back(strip_trailing_slash(h));
    v.panel_host = pick("UPDATER_PANEL_HOST", build::kPanelHost);
    v.avatar_url = pick("UPDATER_AVATAR_URL", build::kAvatarUrl);
    v.ui_origin = pick("UPDATER_UI_ORIGIN", build::kUiOrigin);
    v.update_public_key = pick("UPDATER_UPDATE_PUBKEY", build::kUpdatePublicKey);
    v.manifest_public_key = pick("UPDATER_MANIFEST_PUBKEY", build::kManifestPublicKey);
    v.sign_in_title = pick("UPDATER_SIGN_IN_TITLE", build::kSignInTitle);
    // Only the exact text "1" turns the flag on; "true" or "yes" from the environment turn it off.
    v.wheel_in_sidebar = pick("UPDATER_WHEEL_IN_SIDEBAR", build::kWheelInSidebar ? "1" : "0") == "1";
    return v;
  }();
  return s;
}

std::string settings_report() {
  const Settings& s = settings();
  std::string hosts;
  // Hosts are joined with single spaces, and an empty list prints as "(none)".
  for (const auto& h : s.file_hosts) hosts += (hosts.empty() ? "" : " ") + h;
  std::string out;
  const auto line = [&out](const char* name, const std::string& value) {
    out.append(name).append(": ").append(value.empty() ? "(none)" : value).append("\n");
  };
  line("api base", s.api_base);
  line("release base", s.release_base);
  line("file hosts", hosts);
  line("panel host", s.panel_host);
  line("avatar url", s.avatar_url);
  line("ui origin", s.ui_origin);
  line("update public key", s.update_public_key);
  line("manifest public key", s.manifest_public_key);
  line("identifier", kIdentifier);
  line("window title", kWindowTitle);
  line("sign-in title", s.sign_in_title);
  line("wheel in sidebar", s.wheel_in_sidebar ? "yes" : "no");
  line("settings from the environment", build::kSettingsFromEnv ? "yes (not a release build)" : "no");
  return out;
}

std::vector<std::string> http_scope() {
  std::vector<std::string> patterns;
  // Duplicates collapse, so an API base and a release base on the same origin give one pattern.
  auto add = [&](const std::string& url) {
    const std::string origin = origin_of(url);
    if (origin.empty()) return;
    const std::string pattern = origin + "/*";
    for (const auto& p : patterns) {
      if (p == pattern) return;
    }
    patterns.push_back(pattern);
  };
  add(settings().api_base);
  add(settings().release_base);
  for (const auto& h : settings().file_hosts) add(h);
  return patterns;
}

bool url_in_http_scope(const std::string& url) {
  const std::string origin = origin_of(url);
  if (origin.empty()) return false;
  // The character after the origin must end the authority, so "http://a.b:80" never admits "http://a.b:8080".
  for (const auto& pattern : http_scope()) {
    if (origin + "/*" == pattern) return true;
  }
  return false;
}

// The built-in value is empty, so without an override the result is empty.
std::string extra_ca_bundle() { return pick("UPDATER_CA_BUNDLE", ""); }

std::vector<std::string> service_hosts() {
  std::vector<std::string> hosts;
  for (const auto& pattern : http_scope()) {
    std::string host = pattern.substr(pattern.find("://") + 3);
    host = host.substr(0, host.size() - 2);  // the "/*" of the pattern
    if (host.front() == '[') {
      host = host.substr(1, host.find(']') - 1);
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
      host = host.substr(0, colon);
    }
    // Origins differing only in scheme or port give one host.
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}

}  // namespace updater::config
