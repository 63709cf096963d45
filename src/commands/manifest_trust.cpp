#include "commands/manifest_trust.h"

#include <chrono>
#include <mutex>

#include "commands/file_steps.h"
#include "commands/http_steps.h"
#include "commands/manifest_serial.h"
#include "core/config.h"
#include "core/host_log.h"
#include "signing/manifest_signature.h"

namespace updater::commands {

namespace {

// The service sends the manifest's .minisig file, as Base64, with the manifest itself: one answer, so
// the two always belong together even while an operator publishes.
constexpr const char* kSignatureHeader = "X-Manifest-Signature";

json answer(long status, const std::string* text, const std::string* refused) {
  json out = json::object();
  out["status"] = status;
  out["text"] = text ? json(*text) : json(nullptr);
  out["refused"] = refused ? json(*refused) : json(nullptr);
  return out;
}

Outcome refuse(long status, const std::string& reason) {
  const std::string text = "Manifesto recusado: " + reason;
  write_log(text);
  return Outcome::value(answer(status, nullptr, &text));
}

// The manifest's own `version`, which its signature must name; "" when the body has none.
std::string body_version(const std::string& body) {
  const json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object()) return "";
  const auto it = parsed.find("version");
  return it != parsed.end() && it->is_string() ? it->get<std::string>() : "";
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Outcome fetch_manifest(CommandContext& ctx) {
  const std::string& url = ctx.args.str(0);
  if (!config::url_in_http_scope(url)) return Outcome::error("url not allowed by the HTTP scope: " + url);
  platform::HttpRequest request;
  request.url = url;
  request.headers = header_set(ctx.args.any(1));
  request.redirect_allowed = [](const std::string& next) { return config::url_in_http_scope(next); };
  auto result = platform::http_fetch(request);
  if (!result.response) return Outcome::error("Falha na requisição HTTP: " + result.error);
  const auto& response = *result.response;
  if (!is_success(response.status)) return Outcome::value(answer(response.status, nullptr, nullptr));

  const std::string& key_text = config::settings().manifest_public_key;
  if (key_text.empty()) {
    static std::once_flag said;
    std::call_once(said, [] { write_log("Sem chave de manifesto nesta compilação: o manifesto do jogo é usado sem verificar assinatura"); });
    return Outcome::value(answer(response.status, &response.body, nullptr));
  }
  std::string error;
  const auto key = signing::parse_public_key(key_text, error);
  if (!key) return refuse(response.status, "a chave de manifesto desta compilação é inválida (" + error + ")");

  const std::string version = body_version(response.body);
  const auto verdict = signing::check_manifest(*key, response.body, header_value(response.headers, kSignatureHeader).value_or(""),
                                               version, now_seconds());
  if (!verdict.refusal.empty()) return refuse(response.status, verdict.refusal);

  std::filesystem::path project;
  if (!project_dir(project, error)) return Outcome::error(error);
  bool lower = false;
  std::uint64_t recorded = 0;
  if (!raise_accepted_serial(data_dir(project), verdict.claims.serial, lower, recorded, error)) {
    if (!lower) return Outcome::error(error);
    return refuse(response.status, "o manifesto tem o número de série " + std::to_string(verdict.claims.serial) +
                                       ", mais antigo que o último aceito (" + std::to_string(recorded) + ")");
  }
  write_log("Manifesto " + version + " com assinatura válida (série " + std::to_string(verdict.claims.serial) + ", válido até " +
            verdict.claims.expires_text + ")");
  return Outcome::value(answer(response.status, &response.body, nullptr));
}

}  // namespace updater::commands
