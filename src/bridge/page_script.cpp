/*
 * Works out which origins may reach the bridge from the configured UI, API and first file host.
 * Fills the embedded page script's placeholders with JSON text of the invoke key, window label,
 * protocol names and settings. page_may_use_bridge rebuilds the origin list from the settings on
 * each call.
 */
#include "bridge/page_script.h"

#include "bridge/outcome.h"
#include "bridge/protocol.h"
#include "core/config.h"

namespace updater {

// From src/bridge/page_script.js, embedded by the build.
extern const char* const kPageScriptSource;

namespace {

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, end));
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search resumes past the inserted value, so a value that holds the placeholder is not
  // rescanned and the loop ends.
  for (auto pos = text.find(placeholder); pos != std::string::npos; pos = text.find(placeholder, pos + value.size())) {
    text.replace(pos, placeholder.size(), value);
  }
}

std::string js(const json& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> bridge_origins() {
  std::vector<std::string> out;
  // Keeps first-seen order and drops duplicates and URLs without a scheme.
  auto add = [&](std::string_view url) {
    std::string o = origin_of(url);
    if (o.empty()) return;
    for (const auto& have : out) {
      if (have == o) return;
    }
    out.push_back(std::move(o));
  };
  const auto& s = config::settings();
  add(s.ui_origin);
  add(s.api_base);
  if (!s.file_hosts.empty()) add(s.file_hosts.front());
  return out;
}

bool page_may_use_bridge(std::string_view url) {
  const std::string o = origin_of(url);
  if (o.empty()) return false;
  for (const auto& allowed : bridge_origins()) {
    if (o == allowed) return true;
  }
  return false;
}

std::string build_page_script(const std::string& invoke_key, const std::string& window_label) {
  const auto& s = config::settings();
  json cfg = {{"apiBase", s.api_base},     {"releaseBase", s.release_base}, {"fileHosts", s.file_hosts},
              {"panelHost", s.panel_host}, {"avatarUrl", s.avatar_url},     {"signInTitle", s.sign_in_title},
              {"wheelInSidebar", s.wheel_in_sidebar}};
  json origins = bridge_origins();
  std::string script = kPageScriptSource;
  // Each value goes in as JSON text, so strings arrive as quoted script literals.
  replace_all(script, "__BRIDGE_ORIGINS__", js(origins));
  replace_all(script, "__INVOKE_KEY__", js(invoke_key));
  replace_all(script, "__KEY_MEMBER__", js(protocol::kInvokeKey));
  replace_all(script, "__WINDOW_LABEL__", js(window_label));
  replace_all(script, "__CONFIG__", js(cfg));
  replace_all(script, "__MESSAGE_HANDLER__", js(kPageMessageHandler));
  return script;
}

}  // namespace updater
